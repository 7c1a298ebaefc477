// When the page's web process ends: the window would keep its last picture and ignore every click, so the
// shell brings the page back.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

// Within this long of the previous end, the page is not reloaded by itself again.
inline constexpr std::uint64_t WEB_PROCESS_RETRY_MS = 60000;

inline constexpr std::string_view WEB_PROCESS_MESSAGE = "The page stopped working again. Reload it to go on.";
inline constexpr std::string_view WEB_PROCESS_RELOAD = "Reload";

// The web view's handler: logs "web process ended (REASON)". The first end, and any end more than a
// minute after the previous one, reloads the page at its current in-app address (the start page when the
// view showed something else) and logs "reloading the page after its web process ended". An end within a
// minute of the previous one shows a plain message in the window whose Reload button reloads the same way.
void on_web_process_ended(platform::App& app, platform::WebView& view, std::string_view reason);

}  // namespace larkspin::desktop
