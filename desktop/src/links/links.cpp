#include "links/links.hpp"

#include <string>
#include <variant>

#include "events/events.hpp"
#include "larkspin/core/link_holder.hpp"
#include "log/log.hpp"
#include "state/state.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

bool receive_link_text(platform::App& app, std::string_view text) {
  auto parsed = core::parse_deep_link(text);
  if (!parsed) {
    log_line("ignored a malformed deep link (" + std::string(core::deep_link_error_name(parsed.error())) +
             ", " + std::to_string(text.size()) + " bytes)");
    return false;
  }
  Shell& shell = app.state<Shell>();
  const core::DeepLink& link = parsed.value();
  std::uint64_t now = shell.ms_since_start();
  // The holder's lock is released before anything is logged or delivered.
  core::Offer offer =
      shell.links.with([&](core::LinkHolder& holder) { return core::offer_link(holder, link, now); });
  if (std::holds_alternative<core::Offer::Held>(offer.value)) {
    log_line("deeplink held until the page is ready " + core::redacted_link_text(link));
  } else if (std::holds_alternative<core::Offer::Duplicate>(offer.value)) {
    log_line("deeplink ignored (duplicate) " + core::redacted_link_text(link));
  } else {
    deliver_link(app, std::get<core::Offer::Deliver>(offer.value).link);
  }
  // True for held and duplicate links too: callers use the result to decide on raising the window,
  // so a repeated link still brings it forward.
  return true;
}

void deliver_link(platform::App& app, const core::DeepLink& link) {
  log_line("deeplink delivered " + core::redacted_link_text(link));
  emit_event(app, "shell://link", nlohmann::json{{"url", core::canonical_link_text(link)}});
}

void on_deep_link_event(platform::App& app, const std::vector<std::string>& urls) {
  bool any_parsed = false;
  for (const std::string& url : urls) {
    // The call is made for every URL, even after one has parsed: of three URLs with one malformed,
    // the other two are still offered and the window is raised once.
    if (receive_link_text(app, url)) any_parsed = true;
  }
  if (any_parsed) focus_main_window(app);
}

}  // namespace larkspin::desktop
