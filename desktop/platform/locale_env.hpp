// The system's preferred languages on Linux, from the locale environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::platform {

// A locale name as BCP 47: "ko_KR.UTF-8" gives "ko-KR", "sr_RS@latin" gives "sr-RS"; "C", "POSIX" and the
// empty text give nothing.
std::optional<std::string> locale_to_language_tag(std::string_view locale);

// LANGUAGE (its colon-separated list), then LC_ALL, LC_MESSAGES and LANG, each as a BCP 47 tag, in that
// order. `getenv` reads one variable (null when unset).
std::vector<std::string> preferred_languages_from_env(const std::function<const char*(const char*)>& getenv);

}  // namespace larkspin::platform
