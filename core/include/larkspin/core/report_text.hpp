// Cleaning of the texts that go into crash records: control characters out, a bounded length, and the
// user's home directory and user-name path segments replaced, so that a report names no user.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::core {

// Path prefixes whose next segment is a user name; matched ignoring ASCII case.
inline constexpr std::array<std::string_view, 3> USER_DIR_PREFIXES = {"/users/", "/home/", "\\users\\"};

// Tab becomes a space; line feed stays when `keep_line_feeds`, else becomes a space; every other character
// of U+0000..U+001F and U+007F..U+009F is dropped. Malformed bytes come out as U+FFFD.
std::string sanitize_report_text(std::string_view text, bool keep_line_feeds);

// A text of more than `n` characters becomes its first n - 1 characters and "…" (n characters in all);
// a shorter one is returned unchanged. Never splits a character. For n = 0 the result is empty.
std::string truncate_chars(std::string_view text, std::size_t n);

// Replaces the home directory (when it is given and long enough to be a real path) by "~", then the
// segment after each of USER_DIR_PREFIXES that starts a path by "<user>".
std::string scrub_user_paths(std::string_view text, std::optional<std::string_view> home);

// Letters and digits of every script, "-", "." and "_".
bool is_name_char(char32_t c);

}  // namespace larkspin::core
