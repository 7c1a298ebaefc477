/*
 * Checks how arbitrary text becomes one short notification line. clean_notification_text drops the
 * characters that is_ignorable_char names, turns each run of white space into one space, trims
 * both ends, replaces malformed bytes and finally cuts to n characters, the last of which is the
 * ellipsis.
 */
#include "larkspin/core/notification_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::core {
namespace {

TEST(IgnorableChar, ExactlyTheInvisibleAndLayoutCharacters) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  // Both ends are inclusive. The gaps matter: 0x09 to 0x0D and 0x85 are white space and must
  // become a space, since dropping them would join two words.
  const Range ignorable[] = {{0x00, 0x08},     {0x0E, 0x1F},     {0x7F, 0x84},
                             {0x86, 0x9F},     {0x200B, 0x200F}, {0x202A, 0x202E},
                             {0x2060, 0x2064}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF}};
  auto expected = [&](char32_t c) {
    for (const Range& r : ignorable) {
      if (c >= r.first && c <= r.last) return true;
    }
    return false;
  };
  for (char32_t c = 0; c < 0x3000; ++c)
    EXPECT_EQ(is_ignorable_char(c), expected(c)) << std::hex << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u2065', U'\u00a0', U' ', U'a',
                     U'\uFFFD', U'\U0001F600'}) {
    EXPECT_FALSE(is_ignorable_char(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  // U+FEFF lies above the range walked by the first loop, so it needs its own check.
  EXPECT_TRUE(is_ignorable_char(U'\uFEFF'));
}

TEST(CleanNotificationText, OneLineWithoutInvisibleCharacters) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string cleaned;
  };
  const Case cases[] = {
      {"  a\t\nb\u200bc   ", 100, "a bc"},
      {"a \u200d b", 100, "a b"},
      {"  \t\u200f \u200f\t", 100, ""},
      {"", 100, ""},
      {"Ann\u202eevil.exe", 100, "Annevil.exe"},
      {"a\u00a0\u00a0b\u3000c\u0085d", 100, "a b c d"},
      {"a\u2028b\u2029c", 100, "a b c"},
      {"a\r\n\r\nb", 100, "a b"},
      {"\u200ba", 100, "a"},
      {"a\u0007b", 100, "ab"},        // a control that is not white space is only dropped
      {"a\u2065b", 100, "a\u2065b"},  // not ignorable
      {"\xff"
       "a",
       100,
       "\uFFFD"
       "a"},  // malformed bytes do not reach the system
      // Cutting.
      {"12345678 9abc", 10, "12345678\u2026"},
      {"1234567890", 10, "1234567890"},
      {"12345678901", 10, "123456789\u2026"},
      {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"},
      {"a    b  c", 3, "a\u2026"},
      {"ab", 1, "\u2026"},
      {"ab", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_notification_text(c.text, c.n), c.cleaned) << c.text;
}

}  // namespace
}  // namespace larkspin::core
