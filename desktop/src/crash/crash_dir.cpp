#include "crash/crash_dir.hpp"

#include <cstdlib>

#include "larkspin/core/unicode.hpp"
#include "larkspin/package/app_config.hpp"

namespace larkspin::desktop {

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::variant<std::filesystem::path, std::string> app_data_directory(const EnvLookup& env) {
  const std::filesystem::path identifier{std::string(package::IDENTIFIER)};
  // Relative values are to be ignored, as the base-directory rules say.
  if (auto data_home = env("XDG_DATA_HOME"); data_home && !data_home->empty() && (*data_home)[0] == '/')
    return std::filesystem::path(*data_home) / identifier;
  if (auto home = env("HOME"); home && !home->empty() && (*home)[0] == '/')
    return std::filesystem::path(*home) / ".local" / "share" / identifier;
  return std::string("neither XDG_DATA_HOME nor HOME names an absolute directory");
}

std::variant<std::filesystem::path, std::string> choose_crash_dir(const EnvLookup& env) {
  if (auto dir = env("LARKSPIN_CRASH_DIR"); dir && !dir->empty()) return std::filesystem::path(*dir);
  auto data = app_data_directory(env);
  if (auto* reason = std::get_if<std::string>(&data)) return *reason;
  return std::get<std::filesystem::path>(data) / "crash";
}

std::optional<std::string> report_home(const EnvLookup& env) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    auto value = env(name);
    if (!value || !core::is_valid_utf8(*value) || core::trim_white_space(*value).empty()) continue;
    return value;
  }
  return std::nullopt;
}

}  // namespace larkspin::desktop
