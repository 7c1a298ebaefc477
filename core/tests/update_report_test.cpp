/*
 * Checks how a free-form update diagnostic is reduced to the little that is reported.
 * update_failure_report takes the leading name as the kind, adds an HTTP status only for the kind
 * "Network", and gives nothing for "Transport" or when no name comes first. The rest of the
 * diagnostic is left out, and check_failure_report then puts the result under "check".
 */
#include "larkspin/core/update_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::core {
namespace {

TEST(UpdateFailureReport, KindAndDetail) {
  struct Case {
    std::string diagnostic;
    std::optional<UpdateFailure> report;
  };
  // Five characters over the limit of 40 for a kind, so the cut shows.
  const std::string long_name(45, 'a');
  // The kind ends at the first character that is not an ASCII letter, digit or underscore, and is
  // compared whole and with case, so "TransportX" and "transport" are reported. A status counts
  // from 100 to 599, by value and not by digit count: "0404" gives "404". 4294967700 is 2^32 + 404
  // and would pass as 404 if the number wrapped at 32 bits. The first status in the text is the
  // one used.
  const Case cases[] = {
      {"Network(download failed with status 404 Not Found)", UpdateFailure{"Network", "404"}},
      {"Network(\"STATUS: 503\")", UpdateFailure{"Network", "503"}},
      {"Network status 99", UpdateFailure{"Network", ""}},
      {"Network status 100", UpdateFailure{"Network", "100"}},
      {"Network status 599", UpdateFailure{"Network", "599"}},
      {"Network status 600", UpdateFailure{"Network", ""}},
      {"Network status unknown", UpdateFailure{"Network", ""}},
      {"Network status: none, retried after 3s", UpdateFailure{"Network", ""}},
      {"Network: connection reset", UpdateFailure{"Network", ""}},
      {"Network status 0404", UpdateFailure{"Network", "404"}},
      {"Network status 4294967700", UpdateFailure{"Network", ""}},
      {"Network status 65536", UpdateFailure{"Network", ""}},
      {"Network status 000000000404", UpdateFailure{"Network", "404"}},
      {"Network status 404 then status 500", UpdateFailure{"Network", "404"}},
      {"NetworkError status 404", UpdateFailure{"NetworkError", ""}},  // only "Network" carries a status
      {"Release status 404", UpdateFailure{"Release", ""}},
      {"Setup(endpoints: invalid url)", UpdateFailure{"Setup", ""}},
      {"  ReleaseNotFound", UpdateFailure{"ReleaseNotFound", ""}},
      {"\u3000\u00a0\tSignature_2 bad", UpdateFailure{"Signature_2", ""}},
      {long_name, UpdateFailure{std::string(40, 'a'), ""}},
      {"Bad\u00e9name", UpdateFailure{"Bad", ""}},
      {"Transport(connection refused)", std::nullopt},
      {"  Transport", std::nullopt},
      {"TransportX", UpdateFailure{"TransportX", ""}},
      {"transport(x)", UpdateFailure{"transport", ""}},
      {"", std::nullopt},
      {"  \t\n", std::nullopt},
      {"(Network)", std::nullopt},
      {"[Network]", std::nullopt},
      {"\u00e9Network", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(update_failure_report(c.diagnostic), c.report) << c.diagnostic;
}

TEST(UpdateFailureReport, KindConstantsAndCheckReport) {
  EXPECT_EQ(UPDATE_KIND_NETWORK, "Network");
  EXPECT_EQ(UPDATE_KIND_SETUP, "Setup");
  // Ties the constant to the behaviour: if its text and the kind that is suppressed drift apart,
  // this fails.
  EXPECT_EQ(update_failure_report(std::string(UPDATE_KIND_TRANSPORT) + "(timed out)"), std::nullopt);
  auto failure = update_failure_report("Network status 502");
  // Ends the test when there is no report, since the next line dereferences it.
  ASSERT_TRUE(failure);
  EXPECT_EQ(check_failure_report(*failure), (UpdateReport{"check", "Network", "502"}));
}

}  // namespace
}  // namespace larkspin::core
