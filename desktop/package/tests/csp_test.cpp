/*
 * These tests pin the configured content security policy and the way policy_with_script_hashes
 * turns it into the served one. A small splitter cuts the text into directives, and directives
 * into sources, so that checks compare whole items. The served policy must differ from the
 * configured one only in its script-src directive.
 */
#include "larkspin/package/csp.hpp"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <vector>

namespace larkspin::package {
namespace {

// Keeps empty parts: an empty text gives one empty string, and a trailing separator adds an empty
// last part. The separator must not be empty, or start would never advance and the loop would not
// end.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    parts.emplace_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + separator.size();
  }
}

TEST(ContentSecurityPolicy, ConfiguredTextHasTwelveDirectivesInOrder) {
  // The two connect-src literals have no comma between them, so they join into one element and the
  // list holds twelve.
  const std::vector<std::string> expected = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "font-src 'self' data:",
      "img-src 'self' data: blob: https: http://127.0.0.1:* http://localhost:*",
      "media-src 'self' data: blob: https: http://127.0.0.1:* http://localhost:*",
      "connect-src 'self' ipc: http://ipc.localhost https: wss: http://127.0.0.1:* ws://127.0.0.1:* "
      "http://localhost:* ws://localhost:*",
      "frame-src 'self' https: http://127.0.0.1:* http://localhost:*",
      "object-src 'none'",
      "base-uri 'self'",
      "form-action 'none'",
      "frame-ancestors 'none'",
  };
  EXPECT_EQ(split(CONTENT_SECURITY_POLICY, "; "), expected);
  EXPECT_NE(CONTENT_SECURITY_POLICY.back(), ';');
}

TEST(ContentSecurityPolicy, FramesMayShowTheServerSourcesThatImagesMay) {
  auto directives = split(CONTENT_SECURITY_POLICY, "; ");
  // Returns an empty list when the directive is absent. The space added to the name makes the
  // match cover the whole name, so "frame-src" cannot match a longer name that begins the same
  // way.
  auto sources_of = [&](std::string_view name) {
    for (const auto& d : directives)
      if (d.rfind(std::string(name) + " ", 0) == 0) return split(d.substr(name.size() + 1), " ");
    return std::vector<std::string>{};
  };
  auto frames = sources_of("frame-src");
  auto images = sources_of("img-src");
  for (const std::string source : {"https:", "http://127.0.0.1:*", "http://localhost:*"}) {
    // Checking the image list too keeps the comparison honest: dropping a source from img-src
    // alone also fails.
    EXPECT_NE(std::find(images.begin(), images.end(), source), images.end()) << source;
    EXPECT_NE(std::find(frames.begin(), frames.end(), source), frames.end()) << source;
  }
  // Documents made by the page itself cannot be framed; IPv6 loopback and other schemes stay refused.
  for (const std::string refused : {"data:", "blob:", "http:", "*", "http://[::1]:*"})
    EXPECT_EQ(std::find(frames.begin(), frames.end(), refused), frames.end()) << refused;
}

TEST(ContentSecurityPolicy, NoEvaluationNoncesOrOutsideFontHosts) {
  for (std::string_view word :
       {"unsafe-eval", "wasm-unsafe-eval", "nonce-", "fonts.", "googleapis", "gstatic"})
    EXPECT_EQ(CONTENT_SECURITY_POLICY.find(word), std::string_view::npos) << word;
}

TEST(ServedPolicy, AppendsScriptHashesAfterSelf) {
  const std::array<std::string_view, 2> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  std::string served = policy_with_script_hashes(CONTENT_SECURITY_POLICY, hashes);
  auto directives = split(served, "; ");
  auto configured = split(CONTENT_SECURITY_POLICY, "; ");
  // A fatal check, because the loop below indexes both lists with the same i.
  ASSERT_EQ(directives.size(), configured.size());
  for (std::size_t i = 0; i < directives.size(); ++i) {
    if (configured[i] == "script-src 'self'") {
      EXPECT_EQ(directives[i], "script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
    } else {
      EXPECT_EQ(directives[i], configured[i]);
    }
  }
}

TEST(ServedPolicy, SplitsAndJoinsEdgeCases) {
  struct Case {
    std::string_view policy;
    std::vector<std::string_view> hashes;
    std::string_view served;
  };
  // Together the cases fix these rules: 'self' goes first when script-src lacks it but keeps its
  // place when present, as in the 'unsafe-inline' row; hashes go last, after older ones; a missing
  // script-src is appended, even to an empty policy. Tabs, repeated spaces and empty directives
  // are reduced to single separators.
  const Case cases[] = {
      {"script-src 'self'", {}, "script-src 'self'"},
      {"script-src https://cdn.example",
       {"'sha256-A='"},
       "script-src 'self' https://cdn.example 'sha256-A='"},
      {"default-src 'self'", {"'sha256-A='"}, "default-src 'self'; script-src 'self' 'sha256-A='"},
      {"  default-src\t'self' ;;script-src   'unsafe-inline'  'self' ; ",
       {"'sha256-A='"},
       "default-src 'self'; script-src 'unsafe-inline' 'self' 'sha256-A='"},
      {"img-src *; script-src 'self' 'sha256-old='",
       {"'sha256-new='"},
       "img-src *; script-src 'self' 'sha256-old=' 'sha256-new='"},
      {"", {}, "script-src 'self'"},
  };
  for (const auto& c : cases) EXPECT_EQ(policy_with_script_hashes(c.policy, c.hashes), c.served) << c.policy;
}

}  // namespace
}  // namespace larkspin::package
