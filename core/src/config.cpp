/*
 * Turns the text of a server address into an origin, an API base and an event socket base, or into
 * one error. parse_server_address cuts the text into scheme, authority and tail, and the helpers
 * judge each piece as a view into the caller's text. The checks run in a fixed order, so an
 * address with several faults reports the first one met. The result is built from the lower-cased
 * host and a port that differs from the scheme's default.
 */
#include "larkspin/core/config.hpp"

#include <cstdint>

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

bool is_host_label_char(char c) { return is_ascii_alnum(c) || c == '-'; }

// Labels keep the DNS limits: 1 to 63 characters and no hyphen at either end. The emptiness test
// must come first, since front() and back() on an empty view are undefined.
bool is_valid_host_label(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!is_host_label_char(c)) return false;
  }
  return true;
}

bool is_ipv6_literal_char(char c) { return is_ascii_hex_digit(c) || c == '.' || c == ':'; }

// Digits only, value 1..65535. The value is accumulated with an early stop so
// that any length of digits is handled without overflow.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Up to here value was at most 65535, so the step above gives at most 655359, which fits 32
    // bits. Leading zeros do not matter: "00443" gives 443.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Decides the part after the authority: nothing or a single "/" is accepted.
std::optional<ConfigError> check_tail(std::string_view tail) {
  if (tail.empty()) return std::nullopt;
  switch (tail.front()) {
    case '#':
      return ConfigError::HasFragment;
    case '?':
      return ConfigError::HasQuery;
    default:
      break;
  }
  // tail begins with "/": the path runs to the first "?" or "#".
  const std::size_t path_end = tail.find_first_of("?#");
  const std::string_view path = tail.substr(0, path_end);
  // For "/?a" the path is "/" and the rest decides between query and fragment; for "/x?a" the path
  // is "/x", so HasPath wins over HasQuery.
  if (path != "/") return ConfigError::HasPath;
  const std::string_view after_path = strip_first_char(tail);
  if (after_path.empty()) return std::nullopt;
  return after_path.front() == '#' ? ConfigError::HasFragment : ConfigError::HasQuery;
}

struct HostPort {
  std::string_view host;
  std::optional<std::string_view> port_text;
};

Result<HostPort, ConfigError> split_authority(std::string_view authority) {
  // Brackets are handled first because an IPv6 literal holds colons, and the port search below
  // would cut at one. "[::1]:8080" gives host "[::1]" and port text "8080"; the brackets stay in
  // the host, as is_loopback_host expects.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']', 1);
    if (close == std::string_view::npos) return fail(ConfigError::BadHost);
    const std::string_view inner = authority.substr(1, close - 1);
    if (inner.empty()) return fail(ConfigError::BadHost);
    for (char c : inner) {
      if (!is_ipv6_literal_char(c)) return fail(ConfigError::BadHost);
    }
    const std::string_view host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (rest.empty()) return HostPort{host, std::nullopt};
    if (rest.front() != ':') return fail(ConfigError::BadHost);
    return HostPort{host, rest.substr(1)};
  }
  HostPort split{authority, std::nullopt};
  // A colon with nothing after it leaves an empty port text rather than none, so "host:" ends in
  // BadPort. With several colons the last one splits, and a colon left in the host fails the label
  // check.
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    split.host = authority.substr(0, colon);
    split.port_text = authority.substr(colon + 1);
  }
  if (!is_valid_host_name(split.host)) return fail(ConfigError::BadHost);
  return split;
}

}  // namespace

std::string_view config_error_name(ConfigError error) {
  switch (error) {
    case ConfigError::Missing:
      return "Missing";
    case ConfigError::Empty:
      return "Empty";
    case ConfigError::BadScheme:
      return "BadScheme";
    case ConfigError::Insecure:
      return "Insecure";
    case ConfigError::BadHost:
      return "BadHost";
    case ConfigError::BadPort:
      return "BadPort";
    case ConfigError::HasUserinfo:
      return "HasUserinfo";
    case ConfigError::HasPath:
      return "HasPath";
    case ConfigError::HasQuery:
      return "HasQuery";
    case ConfigError::HasFragment:
      return "HasFragment";
  }
  return "Unknown";
}

Result<ServerConfig, ConfigError> parse_server_address(std::optional<std::string_view> text) {
  if (!text) return fail(ConfigError::Missing);
  const std::string_view address = trim_white_space(*text);
  if (address.empty()) return fail(ConfigError::Empty);

  const std::size_t separator = address.find(kSchemeSeparator);
  if (separator == std::string_view::npos) return fail(ConfigError::BadScheme);
  const std::string_view scheme = address.substr(0, separator);
  bool secure;
  if (equals_ignoring_ascii_case(scheme, "https")) {
    secure = true;
  } else if (equals_ignoring_ascii_case(scheme, "http")) {
    secure = false;
  } else {
    return fail(ConfigError::BadScheme);
  }

  const std::string_view after_scheme = address.substr(separator + kSchemeSeparator.size());
  const std::size_t authority_end = after_scheme.find_first_of("/?#");
  const std::string_view authority = after_scheme.substr(0, authority_end);
  // This precedes the host and port checks, since the colon in "user:pw@host" would otherwise be
  // taken for a port separator.
  if (authority.find('@') != std::string_view::npos) return fail(ConfigError::HasUserinfo);
  if (authority_end != std::string_view::npos) {
    if (auto error = check_tail(after_scheme.substr(authority_end))) return fail(*error);
  }

  auto split = split_authority(authority);
  if (!split) return fail(split.error());
  std::optional<std::uint16_t> port;
  if (split->port_text) {
    port = parse_port(*split->port_text);
    if (!port) return fail(ConfigError::BadPort);
  }

  const std::string host = ascii_lowercase(split->host);
  // The host must be lower-cased by now, because the loopback test compares exact text.
  if (!secure && !is_loopback_host(host)) return fail(ConfigError::Insecure);

  std::string authority_out = host;
  const std::uint16_t default_port = secure ? 443 : 80;
  if (port && *port != default_port) {
    authority_out += ':';
    authority_out += std::to_string(*port);
  }
  ServerConfig config;
  config.server_origin = std::string(secure ? "https" : "http") + "://" + authority_out;
  config.api_base = config.server_origin + "/api";
  config.ws_base = std::string(secure ? "wss" : "ws") + "://" + authority_out + "/events";
  return config;
}

bool is_valid_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  while (true) {
    const std::size_t dot = name.find('.');
    // With no dot left, substr(0, npos) is the whole rest, the last label. "a..b" and a trailing
    // dot both produce an empty label and fail.
    if (!is_valid_host_label(name.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::string_view strip_first_char(std::string_view text) {
  if (text.empty()) return text;
  return text.substr(decode_utf8(text, 0).length);
}

}  // namespace larkspin::core
