/*
 * Looks up the home directory by asking the given lookup for one variable after another and
 * stopping at the first usable value.
 */
#include "crash/crash_dir.hpp"

#include <cstdlib>

#include "larkspin/core/unicode.hpp"

namespace larkspin::desktop {

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> report_home(const EnvLookup& env) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    auto value = env(name);
    // A blank value counts as unset.
    if (!value || !core::is_valid_utf8(*value) || core::trim_white_space(*value).empty()) continue;
    return value;
  }
  return std::nullopt;
}

}  // namespace larkspin::desktop
