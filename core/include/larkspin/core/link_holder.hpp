// Decides, for every parsed deep link, whether it goes to the page now, waits
// until the page declares itself ready, or is dropped as a repeat.
//
// The holder has no lock of its own: its owner keeps it behind one and makes
// every offer, every take and the clearing of `ready` with that lock held.
// Delivering what an operation hands back happens after the lock is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <variant>
#include <vector>

#include "larkspin/core/deeplink.hpp"

namespace larkspin::core {

// How many recent sightings are remembered for duplicate suppression.
inline constexpr std::size_t MAX_RECENT_LINKS = 64;

struct LinkSighting {
  DeepLink link;
  std::uint64_t seen_ms;  // when the link was first recorded
};

struct LinkHolder {
  // Links waiting for the page, oldest first.
  std::deque<DeepLink> pending;
  // Links seen lately with the time of their first recording, oldest first; at
  // most MAX_RECENT_LINKS entries.
  std::deque<LinkSighting> recent;
  // Bound of `pending`; beyond it the oldest waiting link is discarded.
  std::size_t max_pending = 8;
  // How long a seen link suppresses an equal one.
  std::uint64_t dedupe_window_ms = 2000;
  // The page has declared itself ready. Its owner clears it (a plain assignment)
  // when a page load starts; `pending` and `recent` stay as they are.
  bool ready = false;
};

// The answer to an offer.
struct Offer {
  // Queued until the page is ready.
  struct Held {
    friend bool operator==(const Held&, const Held&) = default;
  };
  // To be delivered now; the offered link is handed back.
  struct Deliver {
    DeepLink link;
    friend bool operator==(const Deliver&, const Deliver&) = default;
  };
  // Equal to a link recorded less than `dedupe_window_ms` ago; discarded.
  struct Duplicate {
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };

  std::variant<Held, Deliver, Duplicate> value;

  friend bool operator==(const Offer&, const Offer&) = default;
};

// Offers one link at `now_ms` (a monotonic millisecond clock of the caller's).
// Sightings at least `dedupe_window_ms` old are forgotten first (a sighting
// stamped later than now counts as age 0). A repeat does not renew the sighting
// it matched, so repeats cannot extend the window.
Offer offer_link(LinkHolder& holder, DeepLink link, std::uint64_t now_ms);

// Marks the holder ready and hands over every waiting link, oldest first.
// `recent` is unchanged.
std::vector<DeepLink> take_ready_links(LinkHolder& holder);

}  // namespace larkspin::core
