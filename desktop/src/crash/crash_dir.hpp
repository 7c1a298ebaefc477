// Where crash records and the run marker live, and which home directory is scrubbed from reports.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace larkspin::desktop {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_environment(const char* name);

// The application's data directory: $XDG_DATA_HOME (when set to an absolute path), else
// $HOME/.local/share, then the application identifier; the reason when neither variable gives one.
std::variant<std::filesystem::path, std::string> app_data_directory(
    const EnvLookup& env = process_environment);

// LARKSPIN_CRASH_DIR when set and non-empty (used as it is), else "crash" in the application's data
// directory; the reason when there is none.
std::variant<std::filesystem::path, std::string> choose_crash_dir(const EnvLookup& env = process_environment);

// The first of USERPROFILE and HOME whose value is valid UTF-8 and not blank (the value itself, untrimmed).
std::optional<std::string> report_home(const EnvLookup& env = process_environment);

}  // namespace larkspin::desktop
