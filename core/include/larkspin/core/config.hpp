// The chat server address: validation and the three addresses derived from it.
//
// The address comes from the environment or from the built-in default and is
// checked once at start-up. A rejected address is kept as its ConfigError (the
// shell keeps running and tells the page why); an accepted one becomes a
// ServerConfig in one canonical form. Pure text processing: no name resolution.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "larkspin/core/result.hpp"

namespace larkspin::core {

struct ServerConfig {
  // scheme "://" host, then ":" port when a port other than the scheme's default was given.
  std::string server_origin;
  // server_origin + "/api".
  std::string api_base;
  // "wss" or "ws" "://" host [":" port] "/events".
  std::string ws_base;

  friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

// Why an address was rejected. The order is part of the contract: when a text
// breaks several rules, the first rule checked decides (see parse_server_address).
enum class ConfigError {
  Missing,      // no address text at all
  Empty,        // nothing left after trimming white space
  BadScheme,    // no "://", or a scheme other than https / http
  Insecure,     // http to a host that is not a loopback host
  BadHost,      // neither a bracketed IPv6 literal nor a valid DNS name
  BadPort,      // ":" present but the port is empty, not digits, 0 or above 65535
  HasUserinfo,  // "@" in the authority
  HasPath,      // a path other than a single "/"
  HasQuery,     // "?" after the authority or after the single "/"
  HasFragment,  // "#" after the authority or after the single "/"
};

// The printed form: exactly the variant name ("BadHost"). The page is told
// "config: " followed by it.
std::string_view config_error_name(ConfigError error);

// Checks an address and derives its ServerConfig. White space (Unicode
// White_Space) at both ends is ignored; the scheme is matched ignoring ASCII
// case and written in lower case, the host is lower-cased (ASCII letters only),
// and a port equal to the scheme's default is left out.
Result<ServerConfig, ConfigError> parse_server_address(std::optional<std::string_view> text);

// A DNS name as the server address accepts it: 1 to 253 bytes; labels split at
// "." of 1 to 63 ASCII letters, digits and "-", neither beginning nor ending with
// "-". All-digit labels pass (so dotted IPv4 does); no trailing ".", no IDNA.
bool is_valid_host_name(std::string_view name);

// Exactly "localhost", "127.0.0.1" or "[::1]", compared case-sensitively: pass
// the lower-cased host.
bool is_loopback_host(std::string_view host);

// The text after its first character (a whole UTF-8 sequence; a malformed byte
// counts as one character). The empty text stays empty.
std::string_view strip_first_char(std::string_view text);

}  // namespace larkspin::core
