// The application's fixed configuration: identity, the one window, deep-link scheme, updater settings, the
// content-security policy and the default window icon. Everything here is decided when the executable is
// built; nothing is read from a file at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "larkspin/package/build_settings.hpp"

namespace larkspin::package {

// The platform text written into crash records, run markers and the shell configuration answer.
inline constexpr std::string_view PLATFORM = "linux";

inline constexpr std::string_view PRODUCT_NAME = "Tidewren";
inline constexpr std::string_view VERSION = "0.1.33";
inline constexpr std::string_view IDENTIFIER = "app.tidewren.desktop";
inline constexpr std::string_view PACKAGE_NAME = "tidewren-desktop";
inline constexpr std::string_view DESCRIPTION = "Desktop shell of the Tidewren team chat";
inline constexpr std::string_view DEEP_LINK_SCHEME = "tidewren";

struct WindowConfig {
  std::string label;
  bool create = false;  // false: set-up builds the window, nothing creates it by itself
  std::string url;      // relative to the application's own origin
  std::string title;
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool drag_drop_enabled = false;  // false: drops reach the page's own drag-and-drop handlers
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // empty: the update check supplies its endpoint itself
  std::string pubkey;                  // base64 of a minisign public-key file (152 characters)
  bool require_signed_version = true;
  std::optional<bool> allow_downgrades;  // unset: only a newer version is an update
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<WindowConfig> windows;  // exactly one entry, "main"
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  std::string csp;  // the configured policy, without script hashes
};

// A fresh copy of the configuration.
AppConfig app_config();

inline constexpr int WINDOW_ICON_SIZE = 32;

// The default window icon: 32 x 32 RGBA pixels, rows top to bottom (4096 bytes), stored in the executable.
std::span<const std::uint8_t> window_icon_rgba();

}  // namespace larkspin::package
