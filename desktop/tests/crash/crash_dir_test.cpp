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

std::string dir_or_reason(const std::variant<std::filesystem::path, std::string>& choice) {
  if (auto* path = std::get_if<std::filesystem::path>(&choice)) return path->string();
  return "reason: " + std::get<std::string>(choice);
}

TEST(CrashDir, ChoiceTable) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const std::string reason = "reason: neither XDG_DATA_HOME nor HOME names an absolute directory";
  const Case cases[] = {
      {{{"LARKSPIN_CRASH_DIR", "/tmp/c"}, {"HOME", "/home/ann"}}, "/tmp/c"},
      {{{"LARKSPIN_CRASH_DIR", " spaced "}}, " spaced "},
      {{{"LARKSPIN_CRASH_DIR", ""}, {"HOME", "/home/ann"}},
       "/home/ann/.local/share/app.tidewren.desktop/crash"},
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/ann"}}, "/data/app.tidewren.desktop/crash"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}}, "/home/ann/.local/share/app.tidewren.desktop/crash"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/ann"}},
       "/home/ann/.local/share/app.tidewren.desktop/crash"},
      {{{"HOME", "relative"}}, reason},
      {{{"HOME", ""}}, reason},
      {{}, reason},
  };
  for (const auto& c : cases) EXPECT_EQ(dir_or_reason(choose_crash_dir(env_of(c.env))), c.expected);
}

TEST(ReportHome, FirstValidNonBlankOfUserprofileThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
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
