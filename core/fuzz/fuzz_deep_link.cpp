// Arbitrary bytes as a deep-link text. A parsed link's canonical text never ends
// in "/" and parses to an equal link; its redacted text never holds the invite
// token or the sign-in proof. Any violation aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "larkspin/core/deeplink.hpp"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "deep link invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspin::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = parse_deep_link(text);
  if (!result.ok()) return 0;
  const DeepLink& link = result.value();
  require(size <= MAX_DEEP_LINK_BYTES, "accepted a text over the length limit");

  const std::string canonical = canonical_link_text(link);
  require(!canonical.empty() && canonical.back() != '/', "canonical text ends in /");
  const auto again = parse_deep_link(canonical);
  require(again.ok(), "canonical text does not parse");
  require(again.value() == link, "canonical text parses to a different link");
  require(canonical_link_text(again.value()) == canonical, "canonical text is not stable");

  const std::string redacted = redacted_link_text(link);
  if (const auto* invite = std::get_if<DeepLink::Invite>(&link.value)) {
    require(redacted == std::string(DEEP_LINK_SCHEME) + "://invite/<redacted>",
            "invite redacted differently");
    require(redacted.find(invite->token) == std::string::npos, "redacted text holds the invite token");
  } else if (const auto* login = std::get_if<DeepLink::Login>(&link.value)) {
    // The user code is shown on purpose. A proof can only occur in the redacted
    // text by being equal to the user code (both are then 32 id characters); the
    // part written in place of the proof must never hold it.
    const std::string shown = std::string(DEEP_LINK_SCHEME) + "://login/" + login->user_code + "/";
    require(redacted == shown + "<redacted>", "sign-in link redacted differently");
    require(redacted.find(login->proof) == std::string::npos || login->proof == login->user_code,
            "redacted text holds the sign-in proof");
  } else {
    require(redacted == canonical, "conversation link redacted differently");
  }
  return 0;
}
