// The system's preferred languages from the locale environment.
#include "platform/locale_env.hpp"

#include <gtest/gtest.h>

#include <map>

namespace larkspin::platform {
namespace {

// Mimics getenv: null for an unset name, otherwise a pointer into the map, which outlives the
// call.
std::vector<std::string> languages(const std::map<std::string, std::string>& env) {
  return preferred_languages_from_env([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

// LANGUAGE is split at colons and its empty entry skipped. Encodings are cut off, underscores
// become hyphens, and "C" adds no tag.
TEST(LocaleEnv, LanguageListFirstThenTheLocaleVariablesInOrder) {
  EXPECT_EQ(languages({{"LANGUAGE", "ko_KR:de::fr_FR.UTF-8"},
                       {"LC_ALL", "ja_JP.UTF-8"},
                       {"LC_MESSAGES", "C"},
                       {"LANG", "pt_BR.UTF-8"}}),
            (std::vector<std::string>{"ko-KR", "de", "fr-FR", "ja-JP", "pt-BR"}));
}

TEST(LocaleEnv, CAndPosixAndNothingGiveNoTag) {
  EXPECT_TRUE(languages({{"LANG", "C.UTF-8"}, {"LC_ALL", "POSIX"}}).empty());
  EXPECT_TRUE(languages({}).empty());
  // A modifier after "@" is dropped as well; an empty locale has no tag.
  EXPECT_EQ(locale_to_language_tag("sr_RS@latin"), "sr-RS");
  EXPECT_EQ(locale_to_language_tag(""), std::nullopt);
}

}  // namespace
}  // namespace larkspin::platform
