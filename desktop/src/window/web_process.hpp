// When the page's web process ends: the window would keep its last picture and ignore every click, so the
// shell brings the page back.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

// Within this long of the previous end, the page is not reloaded by itself again.
inline constexpr std::uint64_t WEB_PROCESS_RETRY_MS = 60000;

// The web view's handler: logs "web process ended (REASON)". The first end, and any end more than a
// minute after the previous one, reloads the page at its current in-app address (the start page when the
// view showed something else) and logs "reloading the page after its web process ended". An end within a
// minute of the previous one leaves the page stopped and shows a plain message in the window, in the
// shell's language, whose Reload button reloads the same way. Whatever is loaded next (the message's
// button, the View menu's Reload, a second launch or activation) ends the stop.
void on_web_process_ended(platform::App& app, platform::WebView& view, std::string_view reason);

// A second launch or an activation of the application: a stopped page is loaded again at its address.
// Nothing when the page is not stopped.
void reload_stopped_page(platform::App& app);

// A page load that starts: the page no longer stands stopped.
void forget_stopped_page(Shell& shell);

}  // namespace larkspin::desktop
