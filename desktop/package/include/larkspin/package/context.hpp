// Everything the shell needs from the application package, built in one call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "larkspin/package/app_config.hpp"
#include "larkspin/package/assets.hpp"

namespace larkspin::package {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty when there is none
  std::string build;        // empty when there is none

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (numbers without leading zeros); nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;  // the product name
  SemanticVersion version;
  std::string package_name;
  std::string description;
};

struct ApplicationContext {
  AppConfig config;
  Assets assets;
  PackageInfo package_info;
  std::span<const std::uint8_t> window_icon_rgba;  // 32 x 32, see window_icon_rgba()
};

// Thrown by build_context when one of the fixed values does not parse; start-up runs build_context on a
// thread of its own and turns this into its failure message and exit status.
class ContextBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the whole context afresh on each call: the configuration, the asset table with the policy, the
// package information (the version parsed) and the window icon.
ApplicationContext build_context();

}  // namespace larkspin::package
