/*
 * Filters repeated deep links and holds new ones until the receiver is ready. offer_link reports a
 * link seen within the window as a duplicate, else delivers or queues it; take_ready_links marks
 * the holder ready and hands over the queue, oldest first.
 */
#include "larkspin/core/link_holder.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace larkspin::core {

Offer offer_link(LinkHolder& holder, DeepLink link, std::uint64_t now_ms) {
  const auto expired = [&](const LinkSighting& sighting) {
    // A clock that steps back counts as age 0 instead of wrapping to a huge age.
    const std::uint64_t age = now_ms > sighting.seen_ms ? now_ms - sighting.seen_ms : 0;
    return age >= holder.dedupe_window_ms;
  };
  std::erase_if(holder.recent, expired);

  const bool seen = std::any_of(holder.recent.begin(), holder.recent.end(),
                                [&](const LinkSighting& sighting) { return sighting.link == link; });
  if (seen) return Offer{Offer::Duplicate{}};

  // Stores a copy, since link itself is moved from below.
  holder.recent.push_back(LinkSighting{link, now_ms});
  while (holder.recent.size() > MAX_RECENT_LINKS) holder.recent.pop_front();

  if (holder.ready) return Offer{Offer::Deliver{std::move(link)}};

  holder.pending.push_back(std::move(link));
  while (holder.pending.size() > holder.max_pending) holder.pending.pop_front();
  return Offer{Offer::Held{}};
}

std::vector<DeepLink> take_ready_links(LinkHolder& holder) {
  holder.ready = true;
  std::vector<DeepLink> links(std::make_move_iterator(holder.pending.begin()),
                              std::make_move_iterator(holder.pending.end()));
  holder.pending.clear();
  return links;
}

}  // namespace larkspin::core
