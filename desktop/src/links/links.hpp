// Deep-link intake: every link text from the system, the launch list or a notification goes through
// receive_link_text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "larkspin/core/deeplink.hpp"
#include "platform/application.hpp"

namespace larkspin::desktop {

// Parses `text`, logs it redacted, offers it to the link holder and delivers it when the holder says so.
// Returns whether the text parsed as a deep link.
bool receive_link_text(platform::App& app, std::string_view text);

// Hands one link to the page. Logs "deeplink delivered {redacted}".
void deliver_link(platform::App& app, const core::DeepLink& link);

// The listener for links opened while the application runs: each URL through receive_link_text, then the
// main window forward once when at least one parsed.
void on_deep_link_event(platform::App& app, const std::vector<std::string>& urls);

}  // namespace larkspin::desktop
