/*
 * Prepares text for a report by removing control characters, limiting its length and masking user
 * names in file paths. Path scrubbing runs in two passes: the known home directory becomes "~",
 * then the segment after a user-directory prefix becomes "<user>". Text is stepped through with
 * decode_utf8, so cuts fall between characters and a malformed byte counts as one character.
 */
#include "larkspin/core/report_text.hpp"

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

// The character that ends at byte `end` (end > 0), decoded by stepping back over continuation bytes.
char32_t char_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  std::size_t steps = 0;
  // A UTF-8 character has at most three continuation bytes, so three steps back are enough to
  // reach its lead byte.
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  DecodedChar decoded = decode_utf8(text, start);
  if (start + decoded.length != end) return REPLACEMENT_CHAR;  // a stray continuation byte
  return decoded.value;
}

// The end of the text counts as no name character, so a home directory that ends the text still
// matches as a whole.
bool name_char_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_name_char(decode_utf8(text, pos).value);
}

// Position of the earliest user-directory prefix at or after `from`, and its length.
std::size_t find_user_prefix(std::string_view text, std::size_t from, std::size_t& prefix_length) {
  for (std::size_t i = from; i < text.size(); ++i) {
    // Prefixes are compared only at a slash or backslash, so an entry of USER_DIR_PREFIXES that
    // starts with another character would not be found.
    if (text[i] != '/' && text[i] != '\\') continue;
    for (std::string_view prefix : USER_DIR_PREFIXES) {
      if (text.size() - i >= prefix.size() &&
          equals_ignoring_ascii_case(text.substr(i, prefix.size()), prefix)) {
        prefix_length = prefix.size();
        return i;
      }
    }
  }
  return std::string_view::npos;
}

// White space ends a segment here, while the backslash variant below stops only at a line feed,
// quote or slash: of "a b/c" this one takes "a", the other "a b".
bool ends_slash_segment(char32_t c) {
  switch (c) {
    case U'"':
    case U'\'':
    case U')':
    case U',':
    case U'/':
    case U':':
    case U';':
    case U'\\':
    case U']':
    case U'`':
    case U'}':
      return true;
    default:
      return is_white_space(c);
  }
}

bool ends_backslash_segment(char32_t c) {
  return c == U'\n' || c == U'"' || c == U'\'' || c == U'/' || c == U'\\' || c == U'`';
}

std::string scrub_home(std::string_view text, std::string_view home) {
  while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
  // After trimming, "/" is empty; so short a home, or one without a separator, would match
  // ordinary text, so nothing is replaced.
  if (home.size() < 3 || home.find_first_of("/\\") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t found = text.find(home, pos);
    if (found == std::string_view::npos) break;
    std::size_t after = found + home.size();
    out.append(text.substr(pos, found - pos));
    if (name_char_at(text, after)) {
      out.append(home);  // a longer name, such as /Users/anna for the home /Users/ann
    } else {
      out.push_back('~');
    }
    pos = after;
  }
  out.append(text.substr(pos));
  return out;
}

std::string scrub_user_segments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t prefix_length = 0;
    std::size_t found = find_user_prefix(text, pos, prefix_length);
    if (found == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    std::size_t segment_start = found + prefix_length;
    // The prefix is copied before the checks below, so whichever way they go the search resumes
    // behind it.
    out.append(text.substr(pos, segment_start - pos));
    pos = segment_start;
    if (found > 0 && is_name_char(char_before(text, found))) continue;  // inside a word: no path start

    bool back_slashed = text[found] == '\\';
    std::size_t end = segment_start;
    while (end < text.size()) {
      DecodedChar c = decode_utf8(text, end);
      if (back_slashed ? ends_backslash_segment(c.value) : ends_slash_segment(c.value)) break;
      end += c.length;
    }
    // When nothing follows the prefix, there is no name to hide and no placeholder is written.
    if (end > segment_start) out.append("<user>");
    pos = end;
  }
}

}  // namespace

// Tabs become spaces, and so do line feeds unless they are kept. Other control characters are
// dropped, so "a\r\nb" becomes "a b" without keep_line_feeds.
std::string sanitize_report_text(std::string_view text, bool keep_line_feeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8(text, pos);
    pos += c.length;
    if (c.value == U'\t' || (c.value == U'\n' && !keep_line_feeds)) {
      out.push_back(' ');
    } else if (c.value == U'\n') {
      out.push_back('\n');
    } else if (!is_control_char(c.value)) {
      append_utf8(out, c.value);
    }
  }
  return out;
}

// Walks on until character n + 1 proves the text too long. For "abcd" and n = 3 the cut is noted
// at byte 2 and the fourth character triggers "ab…"; "abc" comes back unchanged.
std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  std::size_t cut = 0;  // byte offset after the first n - 1 characters
  for (std::size_t pos = 0; pos < text.size();) {
    if (n > 0 && count == n - 1) cut = pos;
    pos += decode_utf8(text, pos).length;
    ++count;
    if (count > n) {
      if (n == 0) return std::string();
      std::string out(text.substr(0, cut));
      out.append(ELLIPSIS);
      return out;
    }
  }
  return std::string(text);
}

std::string scrub_user_paths(std::string_view text, std::optional<std::string_view> home) {
  if (!home) return scrub_user_segments(text);
  // The home pass must run first: once the user segment is replaced, the home string would no
  // longer be found in the text.
  return scrub_user_segments(scrub_home(text, *home));
}

bool is_name_char(char32_t c) {
  // ASCII is decided without the tables, and the bound keeps the cast to char from losing bits.
  if (c < 0x80) return is_ascii_alnum(static_cast<char>(c)) || c == U'-' || c == U'.' || c == U'_';
  return is_unicode_alphabetic(c) || is_unicode_numeric(c);
}

}  // namespace larkspin::core
