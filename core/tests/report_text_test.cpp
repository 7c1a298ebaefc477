/*
 * Covers the steps that prepare text for a report: sanitize_report_text removes control
 * characters, truncate_chars limits the length in characters, and scrub_user_paths takes user
 * names out of file paths. Scrubbing first replaces the given home directory with "~", then
 * replaces the segment after a users or home prefix with "<user>". A character that is_name_char
 * accepts directly before such a prefix, as in "my/users/bob", means that no path starts there and
 * the text stays.
 */
#include "larkspin/core/report_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::core {
namespace {

TEST(SanitizeReportText, DropsControlsAndKeepsLineFeedsOnRequest) {
  struct Case {
    std::string text;
    bool keep_line_feeds;
    std::string sanitized;
  };
  // Tab and carriage return together leave one space, and the line feed becomes a second one or
  // stays. Spaces are not collapsed here, unlike in notification text. The text with a NUL is
  // built with an explicit length, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"\t\r\n", false, "  "},
      {"\t\r\n", true, " \n"},
      {"a\u0001b\u001fc\u007fd\u0085e\u009ff", true, "abcdef"},
      {"a\u00a0b\u2028c", false, "a\u00a0b\u2028c"},  // white space outside the controls stays
      {"line 1\nline 2", true, "line 1\nline 2"},
      {"line 1\nline 2", false, "line 1 line 2"},
      {"\u00e9\U0001F600", false, "\u00e9\U0001F600"},
      {"a\xff"
       "b",
       false,
       "a\uFFFD"
       "b"},  // malformed bytes would spoil the record's line
      {std::string("a\0b", 3), true, "ab"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_report_text(c.text, c.keep_line_feeds), c.sanitized) << c.text;
  }
}

TEST(TruncateChars, CutsWholeCharactersAndEndsWithEllipsis) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string cut;
  };
  // Four bytes but one character: five of them fit a limit of 5 uncut.
  const std::string four_byte = "\U0001F600";
  // The ellipsis counts towards the limit: "abcdef" cut to 5 keeps four characters. A limit of 1
  // leaves only the ellipsis, and 0 leaves nothing.
  const Case cases[] = {
      {"abcdef", 5, "abcd\u2026"},
      {"abcde", 5, "abcde"},
      {four_byte + four_byte + four_byte + four_byte + four_byte, 5,
       four_byte + four_byte + four_byte + four_byte + four_byte},
      {four_byte + four_byte + four_byte, 2, four_byte + "\u2026"},
      {"\u00e9\u00e9\u00e9", 1, "\u2026"},
      {"a", 1, "a"},
      {"", 1, ""},
      {"ab", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_chars(c.text, c.n), c.cut) << c.text << " " << c.n;
}

TEST(ScrubUserPaths, HomeAndUserSegments) {
  struct Case {
    std::string text;
    std::optional<std::string> home;
    std::string scrubbed;
  };
  // The home matches only where its last segment ends: with "/Users/ann/", the path
  // "/Users/anna/y" does not become "~a/y" but falls to the segment pass. Trailing separators of
  // the home are ignored, so "/x/" is as short as "/x" and is not used. The prefixes match in any
  // letter case, the home does not. An empty segment, as in "/users//x", is left alone. Spaces
  // belong to the name after a back-slash prefix, so "Ann Lee" goes as a whole, but end it after a
  // forward-slash one.
  const Case cases[] = {
      {"open /Users/ann/Library/x and /Users/anna/y", "/Users/ann/", "open ~/Library/x and /Users/<user>/y"},
      {"at C:\\Users\\Ann Lee\\app.rs", "C:\\Users\\Ann Lee", "at ~\\app.rs"},
      {"/home/bob/src:12", std::nullopt, "/home/<user>/src:12"},
      {"C:\\Users\\Ann Lee\\x", std::nullopt, "C:\\Users\\<user>\\x"},
      {"/HOME/Bob/x", std::nullopt, "/HOME/<user>/x"},
      {"my/users/bob", std::nullopt, "my/users/bob"},
      {"/users//x", std::nullopt, "/users//x"},
      {"end /users/", std::nullopt, "end /users/"},
      {"/home/bob", std::nullopt, "/home/<user>"},
      // The home at the very end and repeatedly.
      {"cd /home/ann", "/home/ann", "cd ~"},
      {"/home/ann:/home/ann/x", "/home/ann//", "~:~/x"},
      // Too short or without a separator: only the segment pass runs.
      {"/a/home/ann", "/", "/a/home/ann"},
      {"/x/y", "/x", "/x/y"},
      {"ann:1", "ann", "ann:1"},
      {"/x/y", "/x/", "/x/y"},
      // The home is matched case-sensitively.
      {"/HOME/ANN/x", "/home/ann", "/HOME/<user>/x"},
      // Terminators after a forward-slash prefix.
      {"'/home/bob' \"/home/eve\" (/home/al) [/home/jo] {/home/x} `/home/y`", std::nullopt,
       "'/home/<user>' \"/home/<user>\" (/home/<user>) [/home/<user>] {/home/<user>} `/home/<user>`"},
      {"/home/bob,/home/al;/home/jo:1 /home/x\u00a0y /home/z\u3000w", std::nullopt,
       "/home/<user>,/home/<user>;/home/<user>:1 /home/<user>\u00a0y /home/<user>\u3000w"},
      // After the back-slash prefix only line feed, quotes, slashes and back-quote end the segment.
      {"C:\\USERS\\Ann Lee:x,y\nz", std::nullopt, "C:\\USERS\\<user>\nz"},
      {"\"C:\\Users\\Bo Li\"", std::nullopt, "\"C:\\Users\\<user>\""},
      // A name character of another script before the prefix.
      {"\u00e9/home/bob", std::nullopt, "\u00e9/home/bob"},
      {"\u0663/home/bob", std::nullopt, "\u0663/home/bob"},
      {"\u2014/home/bob", std::nullopt, "\u2014/home/<user>"},
      {"_/home/bob -/home/al ./home/jo", std::nullopt, "_/home/bob -/home/al ./home/jo"},
      // A prefix inside a user segment starts a new search after it.
      {"/users/home/bob", std::nullopt, "/users/<user>/bob"},
      {"/home//users/bob", std::nullopt, "/home//users/<user>"},
      {"/home/\u00e9l\u00e8ve/x", std::nullopt, "/home/<user>/x"},
      {"nothing here", "/home/ann", "nothing here"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> home;
    // The view points into the table's string, which outlives the call. Without a home it stays
    // unset, and only the segment pass runs.
    if (c.home) home = *c.home;
    EXPECT_EQ(scrub_user_paths(c.text, home), c.scrubbed) << c.text;
  }
}

TEST(IsNameChar, LettersAndDigitsOfEveryScript) {
  // The list goes beyond letters and decimal digits: U+2167 is a Roman numeral and U+00BD a
  // fraction.
  for (char32_t c : {U'a', U'Z', U'0', U'9', U'-', U'.', U'_', U'\u00e9', U'\u03a9', U'\u0416', U'\u05d0',
                     U'\u0663', U'\u0915', U'\u3042', U'\u4e2d', U'\uac00', U'\u2167', U'\u00bd'}) {
    EXPECT_TRUE(is_name_char(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {U' ', U'/', U'\\', U':', U'~', U'@', U'+', U'\u00a0', U'\u2014', U'\u3000',
                     U'\U0001F600', U'\u2026'}) {
    EXPECT_FALSE(is_name_char(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace larkspin::core
