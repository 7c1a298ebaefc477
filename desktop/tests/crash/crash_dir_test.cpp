/*
 * Checks how report_home picks a home directory from an environment passed in as a lookup
 * function, so no case depends on the variables of the real process.
 */
#include "crash/crash_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace larkspin::desktop {
namespace {

EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ReportHome, FirstValidNonBlankOfUserprofileThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
  // Blank or non-UTF-8 values fall through to the next variable, but an accepted value is returned
  // untrimmed, as " /home/ann " shows.
  const Case cases[] = {
      {{{"USERPROFILE", "C:\\Users\\Ann"}, {"HOME", "/home/ann"}}, "C:\\Users\\Ann"},
      {{{"USERPROFILE", "  "}, {"HOME", "/home/ann"}}, "/home/ann"},
      {{{"USERPROFILE", "\xff\xfe"}, {"HOME", "/home/ann"}}, "/home/ann"},
      {{{"HOME", " /home/ann "}}, " /home/ann "},
      {{{"HOME", "\t\n"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(report_home(env_of(c.env)), c.expected);
}

}  // namespace
}  // namespace larkspin::desktop
