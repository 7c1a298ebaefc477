/*
 * Turns the fixed configuration into the one context object the shell works from. The version text
 * is cut from the back: first the build part, then the pre-release part, then three numbers from
 * what is left, so the parser returns either a complete version or nothing. build_context throws
 * when the version does not parse or no window is configured, before it touches the asset table.
 */
#include "larkspin/package/context.hpp"

#include "larkspin/core/unicode.hpp"

namespace larkspin::package {

namespace {

// A numeric identifier: digits without a leading zero (except "0" itself), fitting 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!core::is_ascii_digit(c)) return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot wrap: at 1844674407370955161 a further 5 is
    // accepted (the largest 64-bit number) and a further 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated non-empty identifiers of ASCII letters, digits and "-".
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('.', start);
    std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!core::is_ascii_alnum(c) && c != '-') return false;
      all_digits = all_digits && core::is_ascii_digit(c);
    }
    // Only all-digit parts are held to this: "01" is refused, "0a1" is accepted.
    if (numeric_without_leading_zero && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (end == std::string_view::npos) return true;
    // After a trailing dot the next part is empty, so "a." is refused.
    start = end + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part goes first because it may itself contain "-": "1.0.0+a-b" has no pre-release.
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto major = parse_number(text.substr(0, first));
  auto minor = parse_number(text.substr(first + 1, second - first - 1));
  auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

ApplicationContext build_context() {
  AppConfig config = app_config();
  std::optional<SemanticVersion> version = parse_semantic_version(config.version);
  if (!version)
    throw ContextBuildError("the package version \"" + config.version + "\" is not a semantic version");
  if (config.windows.empty()) throw ContextBuildError("the configuration has no window entry");

  PackageInfo info;
  info.name = config.product_name;
  info.version = *version;
  info.package_name = config.package_name;
  info.description = std::string(DESCRIPTION);

  // Has to come before the return, which moves config away.
  Assets assets(embedded_asset_table(), config.csp);
  return ApplicationContext{std::move(config), std::move(assets), std::move(info), window_icon_rgba()};
}

}  // namespace larkspin::package
