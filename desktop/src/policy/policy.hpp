// The web view's policy: which navigations stay in the window, and the one gate to the system's opener.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

// Whether an address may leave the application for the system: https with a non-empty authority and no
// user information, or mailto with something after the colon; 1 to 2048 bytes without white space or
// control characters.
bool is_allowed_outside_link(std::string_view url);

// Opens an allowed address with the system's default application. Returns nothing on success, else
// "not_allowed" or "open: " + the opener's error.
std::optional<std::string> open_external_url(platform::App& app, std::string_view url);

// Allows in-app addresses; anything else is refused and offered to the system.
bool on_navigation(platform::App& app, std::string_view url);

// Always refuses; the address is offered to the system.
bool on_new_window(platform::App& app, std::string_view url);

// Downloads are refused until the download policy with its file naming is in place.
bool on_download(platform::App& app, platform::DownloadEventKind kind, platform::DownloadRequest& request);

// A page load that starts makes the page not ready for deep links.
void on_page_load(platform::App& app, platform::PageLoadEvent event);

}  // namespace larkspin::desktop
