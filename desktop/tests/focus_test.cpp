// Bringing the main window forward, its close and focus handling, and second launches.
#include "focus/focus.hpp"

#include <gtest/gtest.h>

#include <map>

#include "commands/test_hooks.hpp"
#include "exits/exits.hpp"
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

// A link already in its normal form, so it appears unchanged in the log. Several expected lines
// below spell it out in full and must be changed along with it.
constexpr const char* CONVERSATION = "tidewren://c/ws1/conv2";

// The calls that bringing the window forward leaves in the fake's log. Tests compare whole lists,
// so the order counts, and so does an extra or repeated request.
const Calls FOCUS_REQUESTS = {"window main show", "window main unminimize", "window main set_focus"};

// Plants the link and its time directly, without showing a notification. Passing nullopt stands
// for a link that was cleared. The time is on the same clock as the harness's now_ms, and the two
// are subtracted to get the link's age.
void remember_notification(Shell& shell, std::optional<std::string> link, std::uint64_t at_ms) {
  shell.notify_link.with([&](NotifyLink& n) {
    n.link = std::move(link);
    n.shown_at_ms = at_ms;
  });
}

// The fake notes and applies each request even while it reports failure, which is why the window
// ends up visible, restored and focused. What is tested is that a failed show does not keep the
// other two requests from being made.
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

// With no main window there is nothing to ask, and the call must return quietly; the calls are
// cleared first so that anything found afterwards comes from it.
TEST(FocusMainWindow, DoesNothingBeforeTheWindowExists) {
  ShellHarness h;
  h.app.calls.clear();
  focus_main_window(h.app);
  EXPECT_TRUE(h.app.calls.empty());
}

TEST(WindowEvents, CloseIsRefusedAndTheWindowHidden) {
  ShellHarness h;
  auto& window = h.make_main_window();
  // The fired event is handed back so that the test can see whether the handler refused the close.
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

// The refusal must not depend on hiding: if it did, a failed hide would let the close go through
// and the window would be lost.
TEST(WindowEvents, CloseIsRefusedEvenWhenHidingFails) {
  ShellHarness h;
  auto& window = h.make_main_window();
  window.fail_requests = "cannot hide";
  EXPECT_TRUE(window.fire(platform::WindowEventKind::CloseRequested).close_prevented());
}

// How long after being shown the focus comes, and whether the link is then still opened.
struct NotificationAge {
  std::uint64_t age_ms;
  bool taken;
};

class NotificationLinkOnFocus : public ::testing::TestWithParam<NotificationAge> {};

TEST_P(NotificationLinkOnFocus, IsTakenUpToItsLifetimeAndDroppedAfter) {
  ShellHarness h;
  auto& window = h.make_main_window();
  // Shown at 1000 rather than 0, so that the age has to be computed as a difference. Age 15000
  // puts the clock at 16000 and the link is taken; age 15001 puts it at 16001 and the link has
  // expired.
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
    // The line gives the measured age, not the limit, and does not contain the link.
    EXPECT_EQ(lines, std::vector<std::string>{"[larkspin] notification link expired after " +
                                              std::to_string(GetParam().age_ms) + " ms"});
    EXPECT_TRUE(h.app.calls.empty());
    // An expired link never gets to the holder, so it cannot turn up later when the page becomes
    // ready.
    EXPECT_EQ(h.shell->links.with([](core::LinkHolder& l) { return l.pending.size(); }), 0u);
  }
  // Either way the link is consumed.
  EXPECT_FALSE(h.shell->notify_link.with([](NotifyLink& n) { return n.link.has_value(); }));
}

// 15000 and 15001 pin the limit to the millisecond: the last one at which the link still opens and
// the first at which it does not.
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
  // With "200" a link aged 200 ms is taken and one aged 201 ms is not, so the limit is inclusive
  // here too. "0" is a real lifetime and not a missing one, since age 1 already expires. In the
  // row without LARKSPIN_TEST_HOOKS the same "200" has no effect and age 15000 is still taken.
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
    // Replaces the shell's settings before the notification is shown, so that it is shown under
    // the lifetime being tested. The lookup refers to the row directly, and a variable the row
    // does not name reads as unset.
    h.shell->settings = read_settings([&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    // The page is marked ready by hand, so a link that is taken is logged as delivered instead of
    // held.
    h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
    h.now_ms = 1000;
    ScopedEnv no_notify{"LARKSPIN_NO_NOTIFY", nullptr};
    ScopedEnv pretend{"LARKSPIN_NOTIFY_PRETEND", "1"};
    StderrCapture err;
    // The shell's clock stands at 1000 here, which becomes the shown time that the age is measured
    // from.
    ASSERT_TRUE(show_notification(h.app, *h.shell, "Ann", "hello", std::string(CONVERSATION), std::nullopt));
    h.now_ms = 1000 + c.age_ms;
    window.fire(platform::WindowEventKind::FocusGained);
    std::vector<std::string> lines = err.lines();
    // One line comes from showing the notification under LARKSPIN_NOTIFY_PRETEND and one from the
    // focus. The size is asserted because the second line is indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.taken ? std::string("[larkspin] deeplink delivered tidewren://c/ws1/conv2")
                                : "[larkspin] notification link expired after " + std::to_string(c.age_ms) + " ms");
  }
}

// Taking the link must also clear it. Otherwise the focus request that follows a taken link could
// raise another focus event and deliver the same link again.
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
  // The link goes to the page before the window is asked forward. A click on a notification does
  // it the other way round, as the click test below shows.
  expected.insert(expected.end(), FOCUS_REQUESTS.begin(), FOCUS_REQUESTS.end());
  EXPECT_EQ(h.app.calls, expected);
  ASSERT_EQ(window.view.scripts.size(), 1u);
  EXPECT_NE(
      window.view.scripts[0].find(R"({"event":"shell://link","payload":{"url":"tidewren://c/ws1/conv2"}})"),
      std::string::npos);
}

// A cleared link is the normal state, so a focus then logs nothing and makes no request, not even
// to bring the window forward.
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
  // This text is 21 characters long, which is the 21 bytes in the expected line. The log gives the
  // reason and the length and leaves out the text itself.
  remember_notification(*h.shell, "https://example.com/x", 0);
  StderrCapture err;
  window.fire(platform::WindowEventKind::FocusGained);
  EXPECT_EQ(err.lines(),
            std::vector<std::string>{"[larkspin] ignored a malformed deep link (BadScheme, 21 bytes)"});
  EXPECT_TRUE(h.app.calls.empty());
}

// Only gaining the focus consumes the link; losing it must leave the link for the moment the user
// comes back.
TEST(NotificationLinkOnFocusOnce, FocusLostLeavesTheLinkInPlace) {
  ShellHarness h;
  auto& window = h.make_main_window();
  remember_notification(*h.shell, CONVERSATION, 0);
  window.fire(platform::WindowEventKind::FocusLost);
  EXPECT_TRUE(h.shell->notify_link.with([](NotifyLink& n) { return n.link.has_value(); }));
  EXPECT_TRUE(h.app.calls.empty());
}

// A click on a notification says which one it was: the window comes forward and that notification's own
// conversation opens, even when the window had the focus all along (no focus event follows) and however
// long ago it was shown. The link remembered for a focus without a click (the last notification's) is
// forgotten, so the focus the click brings opens nothing more.
TEST(NotificationClick, OpensTheClickedNotificationsOwnConversation) {
  ScopedEnv no_notify{"LARKSPIN_NO_NOTIFY", nullptr};
  // The pretend setting is cleared here, unlike in the lifetime test, because this test clicks on
  // notifications that the fake app has received.
  ScopedEnv pretend{"LARKSPIN_NOTIFY_PRETEND", nullptr};
  struct Case {
    // Position in the order shown below: 0 is Bruno, 1 is Chiara, 2 is the invite.
    std::size_t clicked;
    std::uint64_t age_ms;
    bool window_hidden;
    const char* opened;  // null: nothing
  };
  // Ages 60000 and 15001 are past the 15 s lifetime and still open their conversation, because
  // that limit applies to the link remembered for a focus and not to a click. The invite row
  // brings the window forward but opens nothing.
  const Case cases[] = {
      {0, 0, true, "tidewren://c/ws1/bruno"},
      {1, 0, false, "tidewren://c/ws1/chiara/m7"},
      {0, 60000, true, "tidewren://c/ws1/bruno"},
      {1, 15001, false, "tidewren://c/ws1/chiara/m7"},
      {2, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clicked) + " after " + std::to_string(c.age_ms) + " ms");
    ShellHarness h;
    auto& window = h.make_main_window();
    // Registers the handler that click_notification leads to, before anything is shown.
    h.app.add_notifications(on_notification_clicked);
    h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
    h.now_ms = 2000;
    ASSERT_TRUE(
        show_notification(h.app, *h.shell, "Bruno", "lunch?", "tidewren://c/ws1/bruno", std::nullopt));
    // Given with a trailing slash, while the row expects the link without it: what gets delivered
    // is the normal form.
    ASSERT_TRUE(show_notification(h.app, *h.shell, "Chiara", "see this", "tidewren://c/ws1/chiara/m7/",
                                  std::nullopt));
    ASSERT_TRUE(show_notification(h.app, *h.shell, "Invite", "join us",
                                  "tidewren://invite/abcdefghijklmnop1234", std::nullopt));
    // Puts an unrelated link in the remembered place, so a click that opened the remembered link
    // instead of its own would deliver "other" and fail. The invite row keeps whatever showing the
    // notifications left there. Either way nothing may be remembered after the click.
    if (c.clicked < 2) remember_notification(*h.shell, "tidewren://c/ws1/other", 2000);
    window.visible = !c.window_hidden;
    h.now_ms = 2000 + c.age_ms;
    // Drops the calls made while showing the notifications, so the comparison covers the click and
    // the focus after it.
    h.app.calls.clear();
    StderrCapture err;
    h.app.click_notification(c.clicked);
    // The focus the click brings finds no link.
    window.fire(platform::WindowEventKind::FocusGained);
    // The three requests come first and the script for the page last. The list also proves that
    // the second focus event adds nothing.
    Calls expected = FOCUS_REQUESTS;
    Lines logged = {"[larkspin] notification clicked"};
    if (c.opened) {
      expected.push_back("webview evaluate");
      logged.push_back(std::string("[larkspin] deeplink delivered ") + c.opened);
    }
    EXPECT_EQ(err.lines(), logged);
    EXPECT_EQ(h.app.calls, expected);
    EXPECT_TRUE(window.visible);
    // Checked by assertion, since the script is indexed below when a link should have opened.
    ASSERT_EQ(window.view.scripts.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_NE(window.view.scripts[0].find(std::string(R"({"event":"shell://link","payload":{"url":")") +
                                            c.opened + "\"}}"),
                std::string::npos)
          << window.view.scripts[0];
    }
    EXPECT_FALSE(h.shell->notify_link.with([](NotifyLink& n) { return n.link.has_value(); }));
  }
}

// Each of two notifications on screen opens its own conversation when clicked, the older one too.
TEST(NotificationClick, TwoNotificationsClickedOneAfterTheOther) {
  ScopedEnv no_notify{"LARKSPIN_NO_NOTIFY", nullptr};
  ScopedEnv pretend{"LARKSPIN_NOTIFY_PRETEND", nullptr};
  ShellHarness h;
  auto& window = h.make_main_window();
  h.app.add_notifications(on_notification_clicked);
  h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
  ASSERT_TRUE(show_notification(h.app, *h.shell, "Bruno", "lunch?", "tidewren://c/ws1/bruno", std::nullopt));
  ASSERT_TRUE(
      show_notification(h.app, *h.shell, "Chiara", "see this", "tidewren://c/ws1/chiara", std::nullopt));
  StderrCapture err;
  // The older notification is clicked first, at a time when the newer one was the last to be
  // shown. Its own link must open, and opening it must not use up the link of the other one.
  h.app.click_notification(0);
  window.fire(platform::WindowEventKind::FocusGained);
  h.now_ms = 3000;
  h.app.click_notification(1);
  window.fire(platform::WindowEventKind::FocusGained);
  EXPECT_EQ(
      err.lines(),
      (Lines{"[larkspin] notification clicked", "[larkspin] deeplink delivered tidewren://c/ws1/bruno",
             "[larkspin] notification clicked", "[larkspin] deeplink delivered tidewren://c/ws1/chiara"}));
  // One script per click; the focus event after each click must not send another.
  ASSERT_EQ(window.view.scripts.size(), 2u);
  EXPECT_NE(window.view.scripts[0].find("tidewren://c/ws1/bruno"), std::string::npos);
  EXPECT_NE(window.view.scripts[1].find("tidewren://c/ws1/chiara"), std::string::npos);
}

TEST(SecondInstance, ArgumentsAreIgnoredAndTheWindowComesForward) {
  ShellHarness h;
  auto& window = h.make_main_window();
  window.visible = false;
  StderrCapture err;
  // Goes through the fake app's second launch instead of calling the handler directly. One
  // argument is a link that would parse, yet nothing is logged or held: links are not picked up
  // from the command line here.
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
  // The bad link sits in the middle to show that it does not stop the ones after it.
  // "tidewren:/bad" has a single slash and 13 characters, hence BadScheme and 13 bytes. Two links
  // parse, but the window is asked forward once for the whole batch.
  on_deep_link_event(h.app, {CONVERSATION, "tidewren:/bad", "tidewren://c/ws1/conv3"});
  EXPECT_EQ(err.lines(), (std::vector<std::string>{
                             "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv2",
                             "[larkspin] ignored a malformed deep link (BadScheme, 13 bytes)",
                             "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv3",
                         }));
  EXPECT_EQ(h.app.calls, FOCUS_REQUESTS);
}

// Each bad link gets its own line, the empty one included, but with nothing to open the window
// stays where it is.
TEST(DeepLinkBatch, NoFocusWhenEveryLinkIsMalformed) {
  ShellHarness h;
  h.make_main_window();
  StderrCapture err;
  on_deep_link_event(h.app, {"", "nonsense"});
  EXPECT_EQ(err.lines().size(), 2u);
  EXPECT_TRUE(h.app.calls.empty());
}

// The second link differs from the first in the case of the scheme and in the trailing slash, and
// still counts as a repeat, so links are compared in their normal form. A repeat has parsed, which
// is enough to bring the window forward. The invite's last part is redacted in both lines.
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
