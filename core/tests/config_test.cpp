/*
 * Checks how a server address is parsed into a canonical origin, API base and event address, and
 * which error a bad address gives. Two tables drive most of it, one of accepted inputs with their
 * results and one of rejected inputs with their errors. The rejected rows also fix the order of
 * checks: user info before the tail, the tail before the host, and the insecure scheme only after
 * host and port. The remaining tests cover missing input, length limits, malformed bytes and the
 * small helper functions.
 */
#include "larkspin/core/config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace larkspin::core {

// GoogleTest finds this by argument-dependent lookup, so it has to stay outside the unnamed
// namespace below. It makes a failed comparison print the error's name.
void PrintTo(ConfigError error, std::ostream* os) { *os << config_error_name(error); }

namespace {

// One row: the text to parse and the three addresses that must come out byte for byte. The views
// point at string literals, which outlive the tests.
struct Accepted {
  std::string_view input;
  std::string_view origin;
  std::string_view api;
  std::string_view ws;
};

// Adds nothing to the fixture but gives the table a suite name. Both tests below belong to that
// suite, so each row runs through both.
class AcceptedAddress : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedAddress, DerivesCanonicalAddresses) {
  const Accepted& c = GetParam();
  const auto result = parse_server_address(c.input);
  // An assertion that stops the test is needed here, because the lines below read the value, which
  // exists only on success.
  ASSERT_TRUE(result.ok()) << c.input << " -> " << config_error_name(result.error());
  EXPECT_EQ(result->server_origin, c.origin);
  EXPECT_EQ(result->api_base, c.api);
  EXPECT_EQ(result->ws_base, c.ws);
}

TEST_P(AcceptedAddress, OriginParsesToTheSameConfig) {
  const auto first = parse_server_address(GetParam().input);
  ASSERT_TRUE(first.ok());
  const auto again = parse_server_address(first->server_origin);
  ASSERT_TRUE(again.ok()) << first->server_origin;
  EXPECT_EQ(again.value(), first.value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedAddress,
    testing::Values(
        Accepted{"HTTPS://Chat.Example.COM:443/", "https://chat.example.com", "https://chat.example.com/api",
                 "wss://chat.example.com/events"},
        Accepted{"http://localhost:8080", "http://localhost:8080", "http://localhost:8080/api",
                 "ws://localhost:8080/events"},
        Accepted{"http://[::1]:3000", "http://[::1]:3000", "http://[::1]:3000/api", "ws://[::1]:3000/events"},
        Accepted{"http://127.0.0.1", "http://127.0.0.1", "http://127.0.0.1/api", "ws://127.0.0.1/events"},
        Accepted{"HTTP://LocalHost:80/", "http://localhost", "http://localhost/api", "ws://localhost/events"},
        Accepted{"http://localhost:443", "http://localhost:443", "http://localhost:443/api",
                 "ws://localhost:443/events"},
        Accepted{"https://h.example:80", "https://h.example:80", "https://h.example:80/api",
                 "wss://h.example:80/events"},
        Accepted{"https://h.example:0443", "https://h.example", "https://h.example/api",
                 "wss://h.example/events"},
        Accepted{"https://h.example:08080", "https://h.example:8080", "https://h.example:8080/api",
                 "wss://h.example:8080/events"},
        Accepted{"https://h.example:65535", "https://h.example:65535", "https://h.example:65535/api",
                 "wss://h.example:65535/events"},
        Accepted{"https://h.example:1", "https://h.example:1", "https://h.example:1/api",
                 "wss://h.example:1/events"},
        Accepted{"https://[FE80::A]", "https://[fe80::a]", "https://[fe80::a]/api", "wss://[fe80::a]/events"},
        Accepted{"https://[::ffff:1.2.3.4]:8443", "https://[::ffff:1.2.3.4]:8443",
                 "https://[::ffff:1.2.3.4]:8443/api", "wss://[::ffff:1.2.3.4]:8443/events"},
        Accepted{"https://10.0.0.1", "https://10.0.0.1", "https://10.0.0.1/api", "wss://10.0.0.1/events"},
        Accepted{"https://a-b.c-d.example", "https://a-b.c-d.example", "https://a-b.c-d.example/api",
                 "wss://a-b.c-d.example/events"},
        Accepted{"https://localhost", "https://localhost", "https://localhost/api", "wss://localhost/events"},
        // White space of every kind at the ends is ignored (tab, LF, NBSP, ideographic space, NEL).
        Accepted{"\t\n https://h.example \u00a0\u3000", "https://h.example", "https://h.example/api",
                 "wss://h.example/events"},
        Accepted{"\u0085\u2028https://h.example/\u2029\u202f\u205f\u1680\u200a", "https://h.example",
                 "https://h.example/api", "wss://h.example/events"}));

// One row: a text that must fail and the single error expected for it, even when it breaks several
// rules.
struct Rejected {
  std::string_view input;
  ConfigError error;
};

class RejectedAddress : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedAddress, NamesTheFirstBrokenRule) {
  const Rejected& c = GetParam();
  const auto result = parse_server_address(c.input);
  // The message reads the parsed origin, which exists in just the case where this assertion fails
  // and the message is built.
  ASSERT_FALSE(result.ok()) << c.input << " -> " << result->server_origin;
  EXPECT_EQ(result.error(), c.error) << c.input;
}

using enum ConfigError;

// For 253 bytes the loop builds 255, four labels of 63 with three dots, and the cut leaves a last
// label of 61. No label exceeds 63, so only the total length is put to the test.
std::string long_host(std::size_t bytes) {
  // Labels of 63 letters joined by dots, cut to the wanted length.
  std::string host;
  while (host.size() < bytes) {
    if (!host.empty()) host += '.';
    host += std::string(63, 'a');
  }
  host.resize(bytes);
  if (host.back() == '.') host.back() = 'b';
  return host;
}

const std::string kHost253 = "https://" + long_host(253);
const std::string kHost254 = "https://" + long_host(254);

INSTANTIATE_TEST_SUITE_P(
    Table, RejectedAddress,
    testing::Values(
        Rejected{"", Empty}, Rejected{" \t\r\n", Empty}, Rejected{"\u00a0\u3000\u2003", Empty},
        // Scheme.
        Rejected{"ftp://h.example", BadScheme}, Rejected{"h.example", BadScheme},
        Rejected{"xhttps://h.example", BadScheme}, Rejected{"https:/h.example", BadScheme},
        Rejected{"://h.example", BadScheme}, Rejected{"ws://h.example", BadScheme},
        Rejected{"https ://h.example", BadScheme}, Rejected{"https:", BadScheme},
        // Insecure only after host and port pass.
        Rejected{"http://example.com", Insecure}, Rejected{"http://127.0.0.2", Insecure},
        Rejected{"http://[0:0:0:0:0:0:0:1]", Insecure}, Rejected{"http://localhost.example", Insecure},
        Rejected{"http://bad_host", BadHost}, Rejected{"http://example.com:0", BadPort},
        // Host.
        Rejected{"https://", BadHost}, Rejected{"https:///", BadHost}, Rejected{"https://[]", BadHost},
        Rejected{"https://[::1]x", BadHost}, Rejected{"https://[::1]:", BadPort},
        Rejected{"https://[fe80::1%en0]", BadHost}, Rejected{"https://[::1", BadHost},
        Rejected{"https://[g::1]", BadHost}, Rejected{"https://a..b", BadHost},
        Rejected{"https://-a.example", BadHost}, Rejected{"https://a-.example", BadHost},
        Rejected{"https://example.com.", BadHost}, Rejected{"https://.example.com", BadHost},
        Rejected{"https://a:b:443", BadHost}, Rejected{"https://:443", BadHost},
        Rejected{"https://h\u00e9.example", BadHost}, Rejected{"https://h.exa mple", BadHost},
        Rejected{"https://h.example\u00a0x", BadHost}, Rejected{"https://::1", BadHost},
        Rejected{kHost254, BadHost},
        // Port.
        Rejected{"https://h.example:", BadPort}, Rejected{"https://h.example:0", BadPort},
        Rejected{"https://h.example:00000", BadPort}, Rejected{"https://h.example:65536", BadPort},
        Rejected{"https://h.example:+443", BadPort}, Rejected{"https://h.example:-1", BadPort},
        Rejected{"https://h.example:4294967296", BadPort}, Rejected{"https://h.example:4294967297", BadPort},
        Rejected{"https://h.example:99999999999999999999443", BadPort},
        Rejected{"https://h.example:44a", BadPort}, Rejected{"https://h.example: 443", BadPort},
        // User info comes before the tail and the host.
        Rejected{"https://user@h.example", HasUserinfo}, Rejected{"https://user:pw@h.example/x", HasUserinfo},
        Rejected{"https://@", HasUserinfo}, Rejected{"http://u@example.com", HasUserinfo},
        // Tails.
        Rejected{"https://h.example/x", HasPath}, Rejected{"https://h.example/x?y", HasPath},
        Rejected{"https://h.example//", HasPath}, Rejected{"https://h.example/api", HasPath},
        Rejected{"https://h.example?y", HasQuery}, Rejected{"https://h.example/?y", HasQuery},
        Rejected{"https://h.example?", HasQuery}, Rejected{"https://h.example#y", HasFragment},
        Rejected{"https://h.example/#y", HasFragment}, Rejected{"https://h.example#", HasFragment},
        // The tail is checked before the host.
        Rejected{"https://bad_host/x", HasPath}, Rejected{"https://a b?q", HasQuery},
        Rejected{"http://example.com/x", HasPath}));

// Having no text at all is a different error from having an empty or blank one, which the table
// above expects as Empty.
TEST(ParseServerAddress, NoTextIsMissing) {
  const auto result = parse_server_address(std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), ConfigError::Missing);
}

// The accepted side of the limit, next to the kHost254 row above. The input is already canonical,
// so the origin equals it unchanged.
TEST(ParseServerAddress, HostOf253BytesIsAccepted) {
  const auto result = parse_server_address(kHost253);
  ASSERT_TRUE(result.ok()) << config_error_name(result.error());
  EXPECT_EQ(result->server_origin, kHost253);
}

// If the stray byte were trimmed like white space, both addresses would pass. At the end it counts
// as part of the host, in front it spoils the scheme.
TEST(ParseServerAddress, InvalidUtf8AroundTheAddressIsNotWhiteSpace) {
  EXPECT_EQ(parse_server_address("https://h.example\xff").error(), ConfigError::BadHost);
  EXPECT_EQ(parse_server_address("\xffhttps://h.example").error(), ConfigError::BadScheme);
}

// The cast relies on the enumerators running from 0 to 9 in this order. Adding or moving one means
// changing both the list and the loop bound.
TEST(ConfigErrorName, IsTheVariantNameInOrder) {
  const std::string_view names[] = {"Missing", "Empty",       "BadScheme", "Insecure", "BadHost",
                                    "BadPort", "HasUserinfo", "HasPath",   "HasQuery", "HasFragment"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(config_error_name(static_cast<ConfigError>(i)), names[i]);
  }
}

TEST(IsValidHostName, Table) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"a", true},
      {"localhost", true},
      {"127.0.0.1", true},
      {"999.999.999.999", true},
      {"xn--bcher-kva.example", true},
      {"A-1.B-2", true},
      {std::string(63, 'a') + ".example", true},
      {std::string(64, 'a') + ".example", false},
      {long_host(253), true},
      {long_host(254), false},
      {"", false},
      {".", false},
      {"a.", false},
      {".a", false},
      {"a..b", false},
      {"-a", false},
      {"a-", false},
      {"a_b", false},
      {"a b", false},
      {"b\u00fccher.example", false},
      {"[::1]", false},
      {"a:1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_host_name(c.name), c.valid) << c.name;
  }
}

// The comparison is by exact text, without resolving names or normalizing addresses, so a caller
// has to pass the host in lower case and IPv6 with its brackets.
TEST(IsLoopbackHost, ExactlyTheThreeLowerCaseHosts) {
  EXPECT_TRUE(is_loopback_host("localhost"));
  EXPECT_TRUE(is_loopback_host("127.0.0.1"));
  EXPECT_TRUE(is_loopback_host("[::1]"));
  for (std::string_view host :
       {"LOCALHOST", "127.0.0.2", "::1", "[0:0:0:0:0:0:0:1]", "localhost.", "", "127.1"}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

// A character here is a code point, not a byte: two bytes go for U+00E9 and four for U+1F600. A
// malformed byte counts as one character, so only the first of "\xff\xfe" is removed, and empty
// text stays empty.
TEST(StripFirstChar, RemovesOneWholeCharacter) {
  EXPECT_EQ(strip_first_char("/"), "");
  EXPECT_EQ(strip_first_char("/?y"), "?y");
  EXPECT_EQ(strip_first_char("abc"), "bc");
  EXPECT_EQ(strip_first_char(""), "");
  EXPECT_EQ(strip_first_char("\u00e9x"), "x");
  EXPECT_EQ(strip_first_char("\U0001F600!"), "!");
  EXPECT_EQ(strip_first_char("\xff\xfe"), "\xfe");
}

}  // namespace
}  // namespace larkspin::core
