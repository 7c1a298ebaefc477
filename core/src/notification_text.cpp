/*
 * Turns arbitrary UTF-8 text into a single line of at most n characters: ignorable characters
 * vanish, each run of white space or control characters between words becomes one space, and a
 * longer result ends in an ellipsis.
 */
#include "larkspin/core/notification_text.hpp"

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

bool is_ignorable_char(char32_t c) {
  return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::string clean_notification_text(std::string_view text, std::size_t n) {
  std::string out;
  out.reserve(text.size());
  std::size_t chars = 0;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8(text, pos);
    pos += c.length;
    // This test comes first because many ignorable characters are also control characters, which
    // would otherwise turn into a space.
    if (is_ignorable_char(c.value)) continue;
    if (is_white_space(c.value) || is_control_char(c.value)) {
      // The space is only noted here and written once another character follows, so neither end of
      // the output gets a blank.
      if (!out.empty()) pending_space = true;
      continue;
    }
    if (pending_space) {
      out.push_back(' ');
      ++chars;
      pending_space = false;
    }
    append_utf8(out, c.value);
    ++chars;
  }
  if (chars <= n) return out;
  if (n == 0) return std::string();

  std::size_t cut = 0;
  // The ellipsis takes the last place: "ab cdef" with n = 4 keeps "ab ", loses the blank and
  // becomes "ab…".
  for (std::size_t kept = 0; kept < n - 1; ++kept) cut += decode_utf8(out, cut).length;
  out.resize(cut);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.append("\u2026");
  return out;
}

}  // namespace larkspin::core
