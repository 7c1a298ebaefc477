/*
 * Runs JSON texts through parse_manifest(), whose result holds either the parsed members or an
 * error string. The accepting tests check the values and the tolerated variations, and a table
 * pins the exact error for each kind of bad input. Everything happens in memory: no address is
 * fetched and no signature is verified, so short placeholders such as "s" are enough. The tests
 * share no state and can run in any order.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::desktop::update {
namespace {

// An unknown member such as "extra" is ignored instead of refused. The signature comes back as the
// text that was given, without being decoded.
TEST(Manifest, ReadsAllMembers) {
  auto manifest =
      parse_manifest(R"({"version": "0.1.34", "notes": "Fixes.", "pub_date": "2026-12-01T10:00:00Z",
    "url": "https://updates.example/a.tar.gz", "signature": "c2ln", "extra": 1})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "0.1.34");
  EXPECT_EQ(manifest->notes, "Fixes.");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(manifest->url, "https://updates.example/a.tar.gz");
  EXPECT_EQ(manifest->signature, "c2ln");
}

// A null "notes" and a missing "pub_date" both become an empty string, so a caller cannot tell the
// two apart.
TEST(Manifest, OptionalMembersMayBeAbsentOrNull) {
  auto manifest =
      parse_manifest(R"({"version": "1.0.0", "url": "https://h/a", "signature": "s", "notes": null})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->notes, "");
  EXPECT_EQ(manifest->pub_date, "");
}

// RFC 3339 allows a lower-case "t" and "z", a fraction of a second, and a numeric offset in place
// of "Z".
TEST(Manifest, DateForms) {
  for (const char* date : {"2026-12-01T10:00:00Z", "2026-12-01t10:00:00z", "2026-12-01T10:00:00.123Z",
                           "2026-12-01T10:00:00+02:00", "2026-12-01T10:00:00-05:30"}) {
    std::string text =
        std::string(R"({"version":"1.0.0","url":"https://h/a","signature":"s","pub_date":")") + date + "\"}";
    EXPECT_TRUE(parse_manifest(text).ok()) << date;
  }
}

TEST(Manifest, ErrorTable) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Supplies a valid url and signature, so that the member written beside it is the one thing at
  // fault.
  const std::string tail = R"("url":"https://h/a","signature":"s")";
  // The byte \xff cannot occur in UTF-8, so that text counts as not being JSON at all. Valid JSON
  // of another type, such as an array, gets its own message. A date-time without "Z" or an offset
  // is refused, because it names no definite instant.
  const Case cases[] = {
      {"", "the manifest is not JSON"},
      {"{", "the manifest is not JSON"},
      {"{\"version\":\"1.0.0\",\"url\":\"https://h/\xff\",\"signature\":\"s\"}", "the manifest is not JSON"},
      {"[1]", "the manifest is not a JSON object"},
      {"\"1.0.0\"", "the manifest is not a JSON object"},
      {"{" + tail + "}", "the manifest has no \"version\""},
      {R"({"version":1,)" + tail + "}", "the manifest's \"version\" is not a string"},
      {R"({"version":"",)" + tail + "}", "the manifest's \"version\" is empty"},
      {R"({"version":"1.0.0","signature":"s"})", "the manifest has no \"url\""},
      {R"({"version":"1.0.0","url":"","signature":"s"})", "the manifest's \"url\" is empty"},
      {R"({"version":"1.0.0","url":"http://h/a","signature":"s"})",
       "the manifest's \"url\" is not an https address"},
      {R"({"version":"1.0.0","url":"file:///etc/passwd","signature":"s"})",
       "the manifest's \"url\" is not an https address"},
      {R"({"version":"1.0.0","url":"http://127.0.0.2/a","signature":"s"})",
       "the manifest's \"url\" is not an https address"},
      {R"({"version":"1.0.0","url":"https://h/a"})", "the manifest has no \"signature\""},
      {R"({"version":"1.0.0","url":"https://h/a","signature":["s"]})",
       "the manifest's \"signature\" is not a string"},
      {R"({"version":"1.0.0",)" + tail + R"(,"notes":5})", "the manifest's \"notes\" is not a string"},
      {R"({"version":"1.0.0",)" + tail + R"(,"pub_date":"yesterday"})",
       "the manifest's \"pub_date\" is not an RFC 3339 date-time"},
      {R"({"version":"1.0.0",)" + tail + R"(,"pub_date":"2026-12-01T10:00:00"})",
       "the manifest's \"pub_date\" is not an RFC 3339 date-time"},
  };
  for (const Case& c : cases) {
    auto manifest = parse_manifest(c.text);
    ASSERT_FALSE(manifest.ok()) << c.text;
    // Compares the whole text, so rewording an error in the parser means changing this table too.
    EXPECT_EQ(manifest.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace larkspin::desktop::update
