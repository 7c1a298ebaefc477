// Which addresses belong to the application itself, and so may be shown in the main window's web view.
#pragma once

#include <string_view>

namespace larkspin::core {

// The page is served from APP_SCHEME "://" APP_HOST.
inline constexpr std::string_view APP_SCHEME = "larkspin";
inline constexpr std::string_view APP_HOST = "localhost";
inline constexpr std::string_view BLANK_PAGE_URL = "about:blank";

// True for exactly "about:blank" and for addresses on the application's own origin (scheme and authority
// compared ignoring ASCII case; a port or a user name makes the origin foreign). An address holding white
// space or a control character is never the application's. No http origin is ours: nothing of ours serves
// one, so whatever listened there must not be treated as the application.
bool is_in_app_url(std::string_view url);

}  // namespace larkspin::core
