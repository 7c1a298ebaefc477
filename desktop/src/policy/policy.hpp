// The web view's policy: which navigations stay in the window, and the one gate to the system's opener.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

// Whether an address may leave the application for the system: https with a non-empty authority and no
// user information, or mailto with something after the colon; 1 to 2048 bytes without white space or
// control characters.
bool is_allowed_outside_link(std::string_view url);

// Whether `url` is a page of the chat server itself (`server_origin`; none when its address was refused):
// an address on that origin of at most 2048 bytes without white space or control characters. The server
// may be plain http on loopback, and its own pages (billing's checkout and portal in the demo) open in the
// browser like secure addresses; no other plain http address does.
bool is_server_page_address(std::string_view server_origin, std::string_view url);

// Opens an allowed address (an allowed outside link, or a page of the configured chat server) with the
// system's default application. Returns nothing on success, else "not_allowed" or "open: " + the opener's
// error.
core::Status open_external_url(platform::App& app, std::string_view url);

// Allows in-app addresses; anything else is refused and offered to the system.
bool on_navigation(platform::App& app, std::string_view url);

// Whether a sub-frame may show `url`: an address on the chat server's origin (`server_origin`; none when
// its address was refused), whose files the page frames, or a blob of the page's own (framed, or saved
// through the download policy). The top frame stays on in-app addresses.
bool is_frame_address(std::string_view server_origin, std::string_view url);

// Always refuses; the address is offered to the system.
bool on_new_window(platform::App& app, std::string_view url);

// The file name a download is saved under, from the name the web view proposes: only what follows the last
// "/" or "\\", ignorable, control and forbidden characters (< > : " | ? *) dropped, white space and "."
// trimmed ("download" when nothing is left), at most 120 characters (an extension of up to 16 kept), and
// "_" before a reserved device name.
std::string clean_download_name(std::string_view proposed);

// The first of `name`, "stem (1).ext" ... "stem (999).ext" under which nothing exists in `dir`, or
// nothing when all are taken.
std::optional<std::string> unique_download_name(const std::filesystem::path& dir, const std::string& name);

// Allows downloads of the page's own blobs and of the chat server (`prefix`, its origin; empty when the
// address was refused) into the downloads folder under the cleaned, unique name; every other download is
// cancelled with "download refused" (also when every numbered name is taken; "download refused: no
// downloads folder" without a folder) and a message in the window that tells the user so.
bool on_download(platform::App& app, std::string_view prefix, platform::DownloadEventKind kind,
                 platform::DownloadRequest& request);

// A page load that starts makes the page not ready for deep links.
void on_page_load(platform::App& app, platform::PageLoadEvent event);

}  // namespace larkspin::desktop
