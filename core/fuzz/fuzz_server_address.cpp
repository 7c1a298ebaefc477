// Arbitrary bytes as a server address. An accepted address must be in canonical
// form already: its derived origin parses again to the very same config, and the
// two other addresses are the origin's. Any violation aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "larkspin/core/config.hpp"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "server address invariant broken: %s\n", what);
    std::abort();
  }
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspin::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = parse_server_address(text);
  if (!result.ok()) {
    require(static_cast<int>(result.error()) > static_cast<int>(ConfigError::Missing), "Missing for a text");
    return 0;
  }
  const ServerConfig& config = result.value();
  require(config.api_base == config.server_origin + "/api", "api_base is not origin + /api");
  const bool secure = starts_with(config.server_origin, "https://");
  require(secure || starts_with(config.server_origin, "http://"), "origin scheme");
  const std::string_view authority = std::string_view(config.server_origin).substr(secure ? 8 : 7);
  require(config.ws_base == std::string(secure ? "wss://" : "ws://") + std::string(authority) + "/events",
          "ws_base does not match the origin");

  const auto again = parse_server_address(config.server_origin);
  require(again.ok(), "origin does not parse again");
  require(again.value() == config, "origin parses to a different config");
  // The accepted tail "/" gives the same config too.
  const auto with_slash = parse_server_address(config.server_origin + "/");
  require(with_slash.ok() && with_slash.value() == config, "origin + / differs");
  return 0;
}
