/*
 * Decodes, encodes and classifies Unicode text one code point at a time. The loops over characters
 * advance by the length decode_utf8 returns, which is at least one, so they end on malformed input
 * too. Letters and numbers are looked up by binary search in sorted range tables, while white
 * space and control characters are fixed lists. The ASCII helpers work on bytes and do not depend
 * on the locale.
 */
#include "larkspin/core/unicode.hpp"

#include <algorithm>

#include "unicode_tables.hpp"

namespace larkspin::core {

namespace {

bool in_ranges(const detail::CharRange* ranges, std::size_t size, char32_t c) {
  const detail::CharRange* end = ranges + size;
  // First range whose last code point is not below c.
  const detail::CharRange* it =
      std::lower_bound(ranges, end, c, [](const detail::CharRange& r, char32_t v) { return r.last < v; });
  // The range found may begin after c, which then lies in a gap: with 10-20 and 30-40, c = 25
  // finds 30-40 and fails here. This needs the ranges sorted and free of overlap.
  return it != end && it->first <= c;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Requires pos < text.size(), since the first byte is read unchecked. A failure consumes just one
// byte, so decoding resumes at the very next one.
DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t length;
  char32_t value;
  char32_t min_value;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and lead bytes above
  // 0xF4 because they would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
    min_value = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    min_value = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    min_value = 0x10000;
  } else {
    return {REPLACEMENT_CHAR, 1, false};
  }
  // Must come before the loop, which would otherwise read past the end on a truncated sequence.
  if (left < length) return {REPLACEMENT_CHAR, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return {REPLACEMENT_CHAR, 1, false};
    // Each continuation byte adds six bits: for C3 A9, value starts as 3 and becomes 0xC0 | 0x29 =
    // 0xE9.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (value < min_value || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return {REPLACEMENT_CHAR, 1, false};
  }
  return {value, length, true};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    DecodedChar d = decode_utf8(text, pos);
    // The flag decides, not the value, because correct text may itself contain REPLACEMENT_CHAR.
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past the Unicode range have no UTF-8 form, so they are replaced to keep
  // the output valid.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT_CHAR;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Four bits go into the lead byte and six into each that follows: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  // A malformed byte counts as one character, so "\xff\xfe" gives 2.
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8(text, pos).length;
  return count;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range stops before U+200B, so zero-width characters do not count as white space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Tab, line feed and U+0085 also count as white space, so callers that treat the two classes
// differently depend on the order of their tests.
bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_unicode_alphabetic(char32_t c) {
  return in_ranges(detail::ALPHABETIC_RANGES, detail::ALPHABETIC_RANGES_SIZE, c);
}

bool is_unicode_numeric(char32_t c) {
  return in_ranges(detail::NUMERIC_RANGES, detail::NUMERIC_RANGES_SIZE, c);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes from 0x80 up pass unchanged, which keeps multi-byte characters intact.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Returns a view into text, so the caller must keep the underlying bytes alive. A malformed byte
// is not white space and stops the trimming; text of white space alone gives an empty view.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    DecodedChar d = decode_utf8(text, begin);
    if (!d.valid || !is_white_space(d.value)) break;
    begin += d.length;
  }
  // Scan forward once more, remembering where the last non-white character ended.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    DecodedChar d = decode_utf8(text, pos);
    pos += d.length;
    if (!d.valid || !is_white_space(d.value)) end = pos;
  }
  return text.substr(begin, end - begin);
}

}  // namespace larkspin::core
