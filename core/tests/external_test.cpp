/*
 * Pins which URLs count as belonging to the app itself: the exact text about:blank and URLs on the
 * app's own scheme and host. A table pairs URLs with the expected verdict, and a second test ties
 * the origin constants to the check.
 */
#include "larkspin/core/external.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin::core {
namespace {

TEST(InAppUrl, OnlyTheBlankPageAndTheAppOrigin) {
  struct Case {
    std::string url;
    bool in_app;
  };
  const Case cases[] = {
      {"about:blank", true},
      {"ABOUT:BLANK", false},
      {"about:blank#top", false},
      {"about:blank ", false},
      {"", false},
      {"larkspin://localhost/index.html", true},
      {"larkspin://localhost", true},
      {"LARKSPIN://LOCALHOST/x?y", true},
      {"larkspin://localhost?x", true},
      {"larkspin://localhost#frag", true},
      {"larkspin://localhost/a@b", true},  // an "@" after the first "/" is path
      {"larkspin://localhost:1/", false},
      {"larkspin://user@localhost/", false},
      {"larkspin://localhost.evil/", false},
      {"larkspin://127.0.0.1/", false},
      {"larkspin:localhost/", false},
      {"larkspin:/localhost/", false},
      // No http form of the app origin is served, so none counts as the app.
      {"http://localhost/", false},
      {"https://localhost/", false},
      {"http://larkspin.localhost/", false},
      {"https://larkspin.localhost/", false},
      {"http://localhost:8080/api/x", false},
      {"ws://localhost/", false},
      {"https://chat.example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript://localhost/%0Aalert(1)", false},
      {"larkspin://local host/", false},
      {"larkspin://localhost/ x", false},
      {"larkspin://localhost/\tx", false},
      {"larkspin://localhost/\u00a0", false},
      {"larkspin://localhost/\u3000", false},
      {std::string("larkspin://localhost/\0", 22), false},
      {"larkspin://localhost/\u0085", false},
      {"larkspin://localhost/\u009f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_in_app_url(c.url), c.in_app) << c.url;
}

// Changing either constant must be matched in the table above, which spells the origin out.
TEST(InAppUrl, OriginConstants) {
  EXPECT_EQ(APP_SCHEME, "larkspin");
  EXPECT_EQ(APP_HOST, "localhost");
  EXPECT_TRUE(is_in_app_url(std::string(APP_SCHEME) + "://" + std::string(APP_HOST) + "/"));
}

}  // namespace
}  // namespace larkspin::core
