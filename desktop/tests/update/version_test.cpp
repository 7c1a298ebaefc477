/*
 * Pins down how version texts are parsed and ordered, following the rules of Semantic Versioning.
 * Most tests go through parsed(), which turns a text into a Version and reports a failure if it is
 * refused; the tests of refused texts call parse_version directly to look at the error. The later
 * tests build on that order, up to the question an updater asks: whether a candidate is greater
 * than the running version.
 */
#include "update/version.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::desktop::update {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a refused
// text the caller goes on with a default Version, so its own checks may fail as well.
Version parsed(const std::string& text) {
  auto version = parse_version(text);
  EXPECT_TRUE(version.ok()) << text << ": " << (version.ok() ? "" : version.error());
  return version.ok() ? version.value() : Version{};
}

TEST(Version, ParsesFields) {
  // The first hyphen starts the pre-release, so the later one in "x-y" belongs to its identifier;
  // the plus sign starts the build metadata, which stays one string.
  Version v = parsed("1.20.300-rc.1.x-y+build.7");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 20u);
  EXPECT_EQ(v.patch, 300u);
  EXPECT_EQ(v.pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(v.build, "build.7");
  // The largest value of 64 bits must be kept exactly. One more, 18446744073709551616, is among
  // the refused texts below.
  EXPECT_EQ(parsed("18446744073709551615.0.0").major, 18446744073709551615u);
}

TEST(Version, AcceptsValidForms) {
  // The odd ones are at the limits of the rules: "0A" may start with a zero because it is not
  // numeric, "1.0.0--" has the single identifier "-", and build metadata such as "0123" may have
  // leading zeros.
  for (const char* text :
       {"0.1.33", "0.0.0", "1.0.0-0.3.7", "1.0.0-x.7.z.92", "1.0.0-alpha-a.b-c-somethinglong",
        "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+21AF26D3----117B344092BD",
        "1.0.0-0A.is.legal", "1.0.0--", "1.0.0+0123"}) {
    EXPECT_TRUE(parse_version(text).ok()) << text;
  }
}

TEST(Version, RefusesMalformedTexts) {
  // Many differ from a valid text in one detail: "1.2.3-01" has a leading zero in a numeric
  // identifier, "1.2.3-a..b" an empty identifier, and "1.2.3-\xc3\xa4" a letter outside ASCII.
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "v1.2.3",
                           " 1.2.3",
                           "1.2.3 ",
                           "1.2.3-",
                           "1.2.3+",
                           "1.2.3-01",
                           "1.2.3-a..b",
                           "1.2.3-a.",
                           "1.2.3+a..b",
                           "1.2.3-\xc3\xa4",
                           "1.2.3-a_b",
                           "1.2.3+a+b",
                           "-1.2.3",
                           "1.-2.3",
                           "1.2.x",
                           "18446744073709551616.0.0",
                           "1..3",
                           ".1.2"}) {
    auto version = parse_version(text);
    EXPECT_FALSE(version.ok()) << '"' << text << '"';
    if (!version.ok()) {
      EXPECT_FALSE(version.error().empty());
    }
  }
}

TEST(Version, ErrorNamesTheText) {
  auto version = parse_version("1.2");
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.error(), "\"1.2\" is not of the form MAJOR.MINOR.PATCH");
}

TEST(Version, PrecedenceChain) {
  // Each entry ranks strictly below the next one.
  const std::vector<std::string> ascending = {
      "0.1.32",      "0.1.33-alpha",  "0.1.33-alpha.1", "0.1.33-alpha.beta",
      "0.1.33-beta", "0.1.33-beta.2", "0.1.33-beta.11", "0.1.33-rc.1",
      "0.1.33",      "0.1.34-0",      "0.1.34",         "0.1.100",
      "0.2.0",       "0.10.0",        "1.0.0-2",        "1.0.0-10",
      "1.0.0-10.a",  "1.0.0-1a",      "1.0.0-A",        "1.0.0-a",
      "1.0.0",       "2.0.0",         "10.0.0",         "18446744073709551615.0.0"};
  // Compares each entry with every entry, itself included, in both directions, so a wrong rank
  // between distant entries shows too. Telling neighbours are beta.2 before beta.11 (numbers
  // compare by value), 10.a before 1a (numeric identifiers rank below alphanumeric ones) and A
  // before a (ASCII order).
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      Version a = parsed(ascending[i]);
      Version b = parsed(ascending[j]);
      EXPECT_EQ(a < b, i < j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(a == b, i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(Version, BuildMetadataDoesNotCount) {
  EXPECT_EQ(parsed("0.1.33+a"), parsed("0.1.33"));
  EXPECT_EQ(parsed("0.1.33+a"), parsed("0.1.33+b.2"));
  EXPECT_EQ(parsed("1.0.0-rc.1+x"), parsed("1.0.0-rc.1"));
  // Metadata must not lift a pre-release either: with "+zzz" ignored, rc.1 still ranks below the
  // release.
  EXPECT_LT(parsed("1.0.0-rc.1+zzz"), parsed("1.0.0"));
}

TEST(Version, OnlyStrictlyGreaterThanRunningIsNewer) {
  const Version running = parsed("0.1.33");
  struct Case {
    const char* candidate;
    bool newer;
  };
  // A pre-release of a later version counts as newer (0.1.34-rc.1), but one of the running version
  // does not (0.1.33-rc.9), nor does the same version with other build metadata.
  for (const Case& c : std::vector<Case>{{"0.1.34", true},
                                         {"0.2.0", true},
                                         {"1.0.0", true},
                                         {"0.1.34-rc.1", true},
                                         {"0.1.33", false},
                                         {"0.1.33+build.9", false},
                                         {"0.1.33-rc.9", false},
                                         {"0.1.32", false},
                                         {"0.0.99", false}}) {
    EXPECT_EQ(parsed(c.candidate) > running, c.newer) << c.candidate;
  }
}

}  // namespace
}  // namespace larkspin::desktop::update
