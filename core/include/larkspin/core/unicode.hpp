// UTF-8 scanning and the few Unicode character properties the shell core needs.
//
// Every text in the core is UTF-8 in a std::string. Texts that come from outside
// (the environment, a file) may still hold malformed bytes; the decoder turns each
// malformed byte into U+FFFD so that every function stays total, and callers that
// must reject such input check `is_valid_utf8` first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspin::core {

inline constexpr char32_t REPLACEMENT_CHAR = U'\uFFFD';

struct DecodedChar {
  char32_t value;      // the scalar value, or REPLACEMENT_CHAR for a malformed byte
  std::size_t length;  // bytes consumed, at least 1 while pos < text.size()
  bool valid;          // false when the bytes at pos were not well-formed UTF-8
};

// Decodes the character that starts at byte `pos` (pos < text.size()).
DecodedChar decode_utf8(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);

// Number of characters (Unicode scalar values; a malformed byte counts as one).
std::size_t count_chars(std::string_view text);

// The Unicode White_Space characters: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// C0 and C1 control characters: U+0000..U+001F and U+007F..U+009F.
bool is_control_char(char32_t c);

// The derived Alphabetic property, and the Numeric general categories (Nd, Nl, No).
bool is_unicode_alphabetic(char32_t c);
bool is_unicode_numeric(char32_t c);

bool is_ascii_alnum(char c);
bool is_ascii_digit(char c);
bool is_ascii_hex_digit(char c);
char ascii_lower(char c);
// Lower-cases ASCII letters only; every other byte is copied unchanged.
std::string ascii_lowercase(std::string_view text);
// Compares ignoring ASCII case only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text without white space (the set above) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace larkspin::core
