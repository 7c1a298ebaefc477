// Bringing the main window forward, its close and focus handling, and second launches.
#include "window/focus.hpp"

#include <gtest/gtest.h>

#include <map>

#include "exits/exits.hpp"
#include "commands/test_hooks.hpp"
#include "links/links.hpp"
#include "notify/notify.hpp"
#include "settings/settings.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::ShellHarness;
using testing::StderrCapture;
using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

constexpr const char* CONVERSATION = "tidewren://c/ws1/conv2";

const Calls FOCUS_REQUESTS = {"window main show", "window main unminimize", "window main set_focus"};

void remember_notification(Shell& shell, std::optional<std::string> link, std::uint64_t at_ms) {
  shell.notify_link.with([&](NotifyLink& n) {
    n.link = std::move(link);
    n.shown_at_ms = at_ms;
  });
}

TEST(FocusMainWindow, MakesTheThreeRequestsInOrderEvenWhenEachFails) {
  ShellHarness h;
  auto& window = h.make_main_window();
  window.visible = false;
  window.minimized = true;
  window.fail_requests = "not on this display";
  focus_main_window(h.app);
  EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(window.minimized);
  EXPECT_TRUE(window.focused);
}

TEST(FocusMainWindow, DoesNothingBeforeTheWindowExists) {
  ShellHarness h;
  h.app.calls.clear();
  focus_main_window(h.app);
  EXPECT_TRUE(h.app.calls.empty());
}

TEST(WindowEvents, CloseIsRefusedAndTheWindowHidden) {
  ShellHarness h;
  auto& window = h.make_main_window();
  platform::WindowEvent event = window.fire(platform::WindowEventKind::CloseRequested);
  EXPECT_TRUE(event.close_prevented());
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(h.app.calls, Calls{"window main hide"});
  // And a second launch brings it back.
  h.app.calls.clear();
  on_second_instance(h.app, {}, "/");
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
}

TEST(WindowEvents, CloseIsRefusedEvenWhenHidingFails) {
  ShellHarness h;
  auto& window = h.make_main_window();
  window.fail_requests = "cannot hide";
  EXPECT_TRUE(window.fire(platform::WindowEventKind::CloseRequested).close_prevented());
}

struct NotificationAge {
  std::uint64_t age_ms;
  bool taken;
};

class NotificationLinkOnFocus : public ::testing::TestWithParam<NotificationAge> {};

TEST_P(NotificationLinkOnFocus, IsTakenUpToItsLifetimeAndDroppedAfter) {
  ShellHarness h;
  auto& window = h.make_main_window();
  remember_notification(*h.shell, CONVERSATION, 1000);
  h.now_ms = 1000 + GetParam().age_ms;
  StderrCapture err;
  window.fire(platform::WindowEventKind::FocusGained);
  std::vector<std::string> lines = err.lines();
  if (GetParam().taken) {
    // The page is not ready yet, so the link is held; the window is brought forward whatever the holder says.
    EXPECT_EQ(lines, std::vector<std::string>{
                         "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv2"});
    EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
    EXPECT_EQ(h.shell->links.with([](core::LinkHolder& l) { return l.pending.size(); }), 1u);
  } else {
    EXPECT_EQ(lines, std::vector<std::string>{"[larkspin] notification link expired after " +
                                              std::to_string(GetParam().age_ms) + " ms"});
    EXPECT_TRUE(h.app.calls.empty());
    EXPECT_EQ(h.shell->links.with([](core::LinkHolder& l) { return l.pending.size(); }), 0u);
  }
  // Either way the link is consumed.
  EXPECT_FALSE(h.shell->notify_link.with([](NotifyLink& n) { return n.link.has_value(); }));
}

INSTANTIATE_TEST_SUITE_P(Ages, NotificationLinkOnFocus,
                         ::testing::Values(NotificationAge{0, true}, NotificationAge{15000, true},
                                           NotificationAge{15001, false}, NotificationAge{600000, false}));

// The lifetime a test run may set, as start-up reads it: a notification shown under it keeps its link for
// that long; without the test hooks, or with a value that is not a plain number, the lifetime stays 15 s.
TEST(NotificationLinkLifetime, TheTestingSettingShortensItOnlyWithTheTestHooks) {
  struct Case {
    std::map<std::string, std::string> env;
    std::uint64_t age_ms;
    bool taken;
  };
  if (!test_hooks_built()) GTEST_SKIP() << "the setting is read in builds with test hooks only";
  const std::string ttl = "LARKSPIN_NOTIFY_LINK_TTL_MS_FOR_TESTING";
  const Case cases[] = {
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "200"}}, 200, true},
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "200"}}, 201, false},
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "0"}}, 1, false},
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "200"}}, 15000, false},
      {{{ttl, "200"}}, 15000, true},
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "-5"}}, 15000, true},
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "2e3"}}, 15001, false},
      {{{"LARKSPIN_TEST_HOOKS", "1"}, {ttl, "1234567890"}}, 15000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.env.count(ttl) ? c.env.at(ttl) : "") + " at " + std::to_string(c.age_ms) + " ms");
    ShellHarness h;
    auto& window = h.make_main_window();
    h.shell->settings = read_settings([&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
    h.now_ms = 1000;
    ScopedEnv no_notify{"LARKSPIN_NO_NOTIFY", nullptr};
    ScopedEnv pretend{"LARKSPIN_NOTIFY_PRETEND", "1"};
    StderrCapture err;
    ASSERT_TRUE(show_notification(h.app, *h.shell, "Ann", "hello", std::string(CONVERSATION), std::nullopt));
    h.now_ms = 1000 + c.age_ms;
    window.fire(platform::WindowEventKind::FocusGained);
    std::vector<std::string> lines = err.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.taken ? std::string("[larkspin] deeplink delivered tidewren://c/ws1/conv2")
                                : "[larkspin] notification link expired after " + std::to_string(c.age_ms) + " ms");
  }
}

TEST(NotificationLinkOnFocusOnce, OnlyTheFirstOfTwoFocusesTakesTheLink) {
  ShellHarness h;
  auto& window = h.make_main_window();
  h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
  remember_notification(*h.shell, CONVERSATION, 0);
  h.now_ms = 100;
  StderrCapture err;
  window.fire(platform::WindowEventKind::FocusGained);
  // The focus request made after the taken link can cause another focus event; it finds nothing.
  window.fire(platform::WindowEventKind::FocusGained);
  EXPECT_EQ(err.lines(), std::vector<std::string>{"[larkspin] deeplink delivered tidewren://c/ws1/conv2"});
  // The page got the link once, then the window was brought forward.
  Calls expected = {"webview evaluate"};
  expected.insert(expected.end(), FOCUS_REQUESTS.begin(), FOCUS_REQUESTS.end());
  EXPECT_EQ(h.app.calls, expected);
  ASSERT_EQ(window.view.scripts.size(), 1u);
  EXPECT_NE(
      window.view.scripts[0].find(R"({"event":"shell://link","payload":{"url":"tidewren://c/ws1/conv2"}})"),
      std::string::npos);
}

TEST(NotificationLinkOnFocusOnce, AClearedLinkOpensNothing) {
  ShellHarness h;
  auto& window = h.make_main_window();
  remember_notification(*h.shell, std::nullopt, 0);
  StderrCapture err;
  window.fire(platform::WindowEventKind::FocusGained);
  EXPECT_TRUE(err.lines().empty());
  EXPECT_TRUE(h.app.calls.empty());
}

TEST(NotificationLinkOnFocusOnce, AStoredLinkThatDoesNotParseIsOnlyLogged) {
  ShellHarness h;
  auto& window = h.make_main_window();
  remember_notification(*h.shell, "https://example.com/x", 0);
  StderrCapture err;
  window.fire(platform::WindowEventKind::FocusGained);
  EXPECT_EQ(err.lines(),
            std::vector<std::string>{"[larkspin] ignored a malformed deep link (BadScheme, 21 bytes)"});
  EXPECT_TRUE(h.app.calls.empty());
}

TEST(NotificationLinkOnFocusOnce, FocusLostLeavesTheLinkInPlace) {
  ShellHarness h;
  auto& window = h.make_main_window();
  remember_notification(*h.shell, CONVERSATION, 0);
  window.fire(platform::WindowEventKind::FocusLost);
  EXPECT_TRUE(h.shell->notify_link.with([](NotifyLink& n) { return n.link.has_value(); }));
  EXPECT_TRUE(h.app.calls.empty());
}

// A click on the notification, reported as a run event: the window comes forward and the notification's
// conversation opens, even when the window had the focus all along (no focus event follows), up to the
// link's lifetime; a second click finds nothing.
TEST(NotificationClick, BringsTheWindowForwardThenOpensTheConversation) {
  struct Case {
    std::uint64_t age_ms;
    bool window_hidden;
    bool opened;
  };
  const Case cases[] = {{0, true, true}, {15000, false, true}, {15001, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age_ms);
    ShellHarness h;
    auto& window = h.make_main_window();
    window.visible = !c.window_hidden;
    h.app.run_handler = on_run_event;
    h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
    remember_notification(*h.shell, CONVERSATION, 2000);
    h.now_ms = 2000 + c.age_ms;
    StderrCapture err;
    h.app.fire_run_event(platform::RunEvent::NotificationClicked);
    h.app.fire_run_event(platform::RunEvent::NotificationClicked);
    Calls expected = FOCUS_REQUESTS;
    Lines logged = {"[larkspin] notification clicked"};
    if (c.opened) {
      expected.push_back("webview evaluate");
      expected.insert(expected.end(), FOCUS_REQUESTS.begin(), FOCUS_REQUESTS.end());
      logged.push_back("[larkspin] deeplink delivered tidewren://c/ws1/conv2");
    } else {
      logged.push_back("[larkspin] notification link expired after " + std::to_string(c.age_ms) + " ms");
    }
    expected.insert(expected.end(), FOCUS_REQUESTS.begin(), FOCUS_REQUESTS.end());
    logged.push_back("[larkspin] notification clicked");
    EXPECT_EQ(err.lines(), logged);
    EXPECT_EQ(h.app.calls, expected);
    EXPECT_TRUE(window.visible);
    ASSERT_EQ(window.view.scripts.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_NE(window.view.scripts[0].find(
                    R"({"event":"shell://link","payload":{"url":"tidewren://c/ws1/conv2"}})"),
                std::string::npos);
    }
    EXPECT_FALSE(h.shell->notify_link.with([](NotifyLink& n) { return n.link.has_value(); }));
  }
}

TEST(SecondInstance, ArgumentsAreIgnoredAndTheWindowComesForward) {
  ShellHarness h;
  auto& window = h.make_main_window();
  window.visible = false;
  StderrCapture err;
  h.app.second_launch({"--anything", CONVERSATION, "x"}, "/tmp");
  EXPECT_TRUE(err.lines().empty());
  EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(h.shell->links.with([](core::LinkHolder& l) { return l.pending.size(); }), 0u);
}

TEST(DeepLinkBatch, OneFocusAfterABatchWithAParsedLink) {
  ShellHarness h;
  h.make_main_window();
  StderrCapture err;
  on_deep_link_event(h.app, {CONVERSATION, "tidewren:/bad", "tidewren://c/ws1/conv3"});
  EXPECT_EQ(err.lines(), (std::vector<std::string>{
                             "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv2",
                             "[larkspin] ignored a malformed deep link (BadScheme, 13 bytes)",
                             "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv3",
                         }));
  EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
}

TEST(DeepLinkBatch, NoFocusWhenEveryLinkIsMalformed) {
  ShellHarness h;
  h.make_main_window();
  StderrCapture err;
  on_deep_link_event(h.app, {"", "nonsense"});
  EXPECT_EQ(err.lines().size(), 2u);
  EXPECT_TRUE(h.app.calls.empty());
}

TEST(DeepLinkBatch, ARepeatIsLoggedAsADuplicateAndTheWindowStillComesForward) {
  ShellHarness h;
  h.make_main_window();
  StderrCapture err;
  on_deep_link_event(h.app,
                     {"tidewren://invite/abcdefghijklmnop1234", "TIDEWREN://invite/abcdefghijklmnop1234/"});
  EXPECT_EQ(err.lines(), (std::vector<std::string>{
                             "[larkspin] deeplink held until the page is ready tidewren://invite/<redacted>",
                             "[larkspin] deeplink ignored (duplicate) tidewren://invite/<redacted>",
                         }));
  EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
}

}  // namespace
}  // namespace larkspin::desktop
