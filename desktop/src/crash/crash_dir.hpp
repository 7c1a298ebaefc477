// Which home directory is scrubbed from crash reports. (Where the crash directory lives is set-up's
// choice, from LARKSPIN_CRASH_DIR or the platform's application-data directory.)
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace larkspin::desktop {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_environment(const char* name);

// The first of USERPROFILE and HOME whose value is valid UTF-8 and not blank (the value itself, untrimmed).
std::optional<std::string> report_home(const EnvLookup& env = process_environment);

}  // namespace larkspin::desktop
