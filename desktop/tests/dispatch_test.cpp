// The page's messages: the test build's hooks, and what is refused.
#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::ShellHarness;
using testing::StderrCapture;

class Messages : public ::testing::Test {
 protected:
  // Routes messages posted to the fake platform into dispatch_command, with a main window to send
  // them from.
  void SetUp() override {
    h.app.set_command_handler(dispatch_command);
    h.make_main_window();
  }
  ShellHarness h;
};

TEST_F(Messages, TheFixturePageIsAnsweredAndLoggedWithTestHooks) {
  ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", "1"};
  // The hooks variable takes effect through the settings, so it has to be set before they are
  // read.
  h.read_settings_now();
  StderrCapture err;
  platform::fake::ReplyRecord reply = h.app.post_message("main", R"({"cmd":"fixture_loaded"})");
  EXPECT_EQ(err.lines(), std::vector<std::string>{"[larkspin] page loaded"});
  EXPECT_EQ(reply.resolved, "true");
  // And the page is asked for its policy header.
  EXPECT_EQ(h.app.fake_window("main")->view.scripts.size(), 1u);
}

TEST_F(Messages, TestHooksNeedExactlyOne) {
  // "11" rules out a prefix match, and "true" a looser reading of the value.
  for (const char* value : {"", "0", "true", "11"}) {
    ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", value};
    h.read_settings_now();
    StderrCapture err;
    platform::fake::ReplyRecord reply = h.app.post_message("main", R"({"cmd":"fixture_loaded"})");
    EXPECT_TRUE(err.lines().empty()) << value;
    EXPECT_EQ(reply.rejected, "command fixture_loaded not allowed") << value;
  }
}

TEST_F(Messages, MalformedMessagesAreRejected) {
  // Covers JSON that is not an object, a cmd that is not a string, an object without cmd, and text
  // that is not JSON; the answer is the same for each.
  for (const char* json : {"null", "[]", "\"fixture_loaded\"", R"({"cmd":7})", R"({"name":"x"})", "{"}) {
    platform::fake::ReplyRecord reply = h.app.post_message("main", json);
    EXPECT_EQ(reply.rejected, "invalid message") << json;
    EXPECT_FALSE(reply.resolved.has_value());
  }
}

TEST_F(Messages, OnlyTheApplicationsOwnPageInTheMainWindowIsHeard) {
  // With the hooks on, the main window's own page would get an answer, so the refusals below come
  // from the sender alone.
  ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", "1"};
  h.read_settings_now();
  StderrCapture err;
  EXPECT_EQ(h.app.post_message("other", R"({"cmd":"fixture_loaded"})").rejected,
            "command fixture_loaded not allowed");
  // The second address has the application's scheme but a foreign host, so the scheme by itself
  // must not be enough.
  for (const char* url :
       {"https://chat.example.com/", "larkspin://evil.example/index.html", "about:srcdoc"}) {
    h.app.fake_window("main")->view.m_url = url;
    EXPECT_EQ(h.app.post_message("main", R"({"cmd":"fixture_loaded"})").rejected,
              "command fixture_loaded not allowed")
        << url;
  }
  EXPECT_TRUE(err.lines().empty());
}

TEST_F(Messages, EveryMessageIsAnsweredExactlyOnce) {
  ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", "1"};
  h.read_settings_now();
  StderrCapture err;
  platform::fake::ReplyRecord reply =
      h.app.post_message("main", R"({"cmd":"test_csp","args":{"csp":"default-src 'self'"}})");
  EXPECT_EQ(err.lines(),
            std::vector<std::string>{"[larkspin] test: index.html policy header: default-src 'self'"});
  // A command with nothing to return still resolves, with the JSON text null, so the page is not
  // left waiting.
  EXPECT_EQ(reply.resolved, "null");
  EXPECT_FALSE(reply.rejected.has_value());
}

}  // namespace
}  // namespace larkspin::desktop
