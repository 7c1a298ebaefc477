// The set-up step: crash reporting, the previous run's check, the heartbeat, deep links, menus, tray and
// the "main" window, in this fixed order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "larkspin/core/config.hpp"
#include "platform/application.hpp"

namespace larkspin::desktop {

// What set-up takes from the application configuration.
struct SetupConfig {
  std::string product_name;
  std::string version;
  std::string platform;                       // "linux"
  std::vector<platform::WindowSpec> windows;  // the first entry is the "main" window
  std::optional<platform::Image> window_icon;
};

// Set-up's own copies made at start-up.
struct SetupCopies {
  std::optional<std::string> account;              // absent when the server address was rejected
  std::optional<core::ServerConfig> server;        // absent when rejected
  std::optional<std::filesystem::path> crash_dir;  // LARKSPIN_CRASH_DIR when set and not empty
};

// The crash directory: the chosen one (LARKSPIN_CRASH_DIR) when given, else "crash" in the application's
// data directory; the reason when there is neither.
core::Result<std::filesystem::path> crash_directory(platform::App& app,
                                                    const std::optional<std::filesystem::path>& chosen);

// Runs set-up once; an error ends the process (the caller panics with it).
platform::Status setup(platform::App& app, const SetupConfig& config, const SetupCopies& copies);

}  // namespace larkspin::desktop
