/*
 * Checks the UTF-8 and character-class helpers that work on Unicode scalar values instead of
 * bytes. decode_utf8 reads one character at a byte position and reports its value, length and
 * validity. Malformed input gives REPLACEMENT_CHAR with length 1, so a caller stepping by the
 * length moves on and can pick up again at the next byte. append_utf8 is the inverse for valid
 * values, and counting and trimming follow the same rule of one character for each malformed byte.
 */
#include "larkspin/core/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::core {
namespace {

TEST(Utf8Decode, DecodesEachLengthAndRejectsMalformedBytes) {
  struct Case {
    std::string bytes;
    char32_t value;
    std::size_t length;
    bool valid;
  };
  // The rejected sequences would give a value if their bits were simply joined: C0 AF yields 0x2F,
  // the slash. Accepting them would give one character several spellings. Their length is 1 even
  // where the lead byte announces more.
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA9", U'\u00E9', 2, true},
      {"\xE2\x80\xA6", U'\u2026', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xC0\xAF", REPLACEMENT_CHAR, 1, false},          // overlong "/"
      {"\xE0\x80\xAF", REPLACEMENT_CHAR, 1, false},      // overlong, three bytes
      {"\xED\xA0\x80", REPLACEMENT_CHAR, 1, false},      // a surrogate half
      {"\xF4\x90\x80\x80", REPLACEMENT_CHAR, 1, false},  // past U+10FFFF
      {"\xE2\x80", REPLACEMENT_CHAR, 1, false},          // cut short
      {"\x80", REPLACEMENT_CHAR, 1, false},              // a lone continuation byte
      {"\xFF", REPLACEMENT_CHAR, 1, false},
  };
  for (const Case& c : cases) {
    DecodedChar d = decode_utf8(c.bytes, 0);
    EXPECT_EQ(d.value, c.value) << c.bytes;
    EXPECT_EQ(d.length, c.length) << c.bytes;
    EXPECT_EQ(d.valid, c.valid) << c.bytes;
    // Each text holds a single character or a malformed sequence, so the verdict on the whole text
    // must equal the one at position 0.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
}

TEST(Utf8Encode, RoundTripsThroughDecode) {
  // The values sit where the encoded length changes: U+07FF is the last with two bytes, U+0800 the
  // first with three, U+FFFF the last with three and U+10000 the first with four.
  for (char32_t c : {U'\0', U'x', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string out;
    append_utf8(out, c);
    DecodedChar d = decode_utf8(out, 0);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.value, c);
    EXPECT_EQ(d.length, out.size());
  }
  // A surrogate has no UTF-8 form, so the three bytes of U+FFFD are written in its place.
  std::string surrogate;
  append_utf8(surrogate, 0xD800);
  EXPECT_EQ(surrogate, "\xEF\xBF\xBD");
}

TEST(CountChars, CountsScalarValuesAndMalformedBytesOneEach) {
  EXPECT_EQ(count_chars(""), 0u);
  // Eight bytes but four characters: two letters, one of two bytes and one of four.
  EXPECT_EQ(count_chars("ab\xC3\xA9\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(count_chars("a\xFF\xFE"), 3u);
}

TEST(WhiteSpace, IsExactlyTheUnicodeWhiteSpaceSet) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Includes the direct neighbours of the white ranges, such as 0x08, 0x0E, 0x84 and 0x86, to
  // catch a bound that is off by one.
  const char32_t not_white[] = {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x200B, 0x2060, 0xFEFF};
  for (char32_t c : not_white) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  a b \t"), "a b");
  // The white space is three bytes long in front and two at the end, so trimming has to step by
  // whole characters from both sides.
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xC2\xA0"), "x");  // U+3000 and U+00A0
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white
  // A malformed byte is not white space and is kept unchanged, not replaced.
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");
}

TEST(CharacterProperties, AlphabeticAndNumericCoverEveryScript) {
  for (char32_t c :
       {U'a', U'Z', U'\u00E9', U'\u0416', U'\u05D0', U'\u0905', U'\u4E2D', U'\uAC00', U'\u3042'}) {
    EXPECT_TRUE(is_unicode_alphabetic(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Numeric is wider than decimal digits: U+00BD is a fraction and U+2167 a Roman numeral. The
  // latter is alphabetic in Unicode too, so this loop does not claim that the properties exclude
  // each other.
  for (char32_t c : {U'0', U'\u0663', U'\u0967', U'\u00BD', U'\u2167', U'\uFF11'}) {
    EXPECT_TRUE(is_unicode_numeric(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'-', U'_', U'.', U' ', U'/', U'\u2026', U'\U0001F600'}) {
    EXPECT_FALSE(is_unicode_alphabetic(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_FALSE(is_unicode_numeric(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(AsciiCase, LowersAsciiLettersOnly) {
  // The bytes of the non-ASCII letter are all above 0x7F and pass through as they are.
  EXPECT_EQ(ascii_lowercase("HTTPS://Ä.Example"), "https://Ä.example");
  EXPECT_TRUE(equals_ignoring_ascii_case("TideWren", "tidewren"));
  // A mere prefix is not equal; the lengths have to match as well.
  EXPECT_FALSE(equals_ignoring_ascii_case("tidewren", "tidewre"));
}

}  // namespace
}  // namespace larkspin::core
