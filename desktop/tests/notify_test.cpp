// Notifications (cleaning, the switches, the remembered link) and the unread badge with the tray tooltip.
#include "notify/notify.hpp"

#include <gtest/gtest.h>

#include "larkspin/core/labels.hpp"
#include "menus/menus.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::ShellHarness;
using testing::StderrCapture;
using Lines = std::vector<std::string>;

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    h.make_main_window();
    platform::TraySpec tray;
    tray.id = "main";
    h.app.create_tray(std::move(tray));
    h.app.calls.clear();
    h.now_ms = 500;
  }
  bool show(const std::string& title, const std::string& body,
            std::optional<std::string> link = std::nullopt) {
    return show_notification(h.app, *h.shell, title, body, link, std::nullopt);
  }
  NotifyLink remembered() {
    return h.shell->notify_link.with([](NotifyLink& l) { return l; });
  }
  ShellHarness h;
  ScopedEnv no_notify{"LARKSPIN_NO_NOTIFY", nullptr};
  ScopedEnv pretend{"LARKSPIN_NOTIFY_PRETEND", nullptr};
};

TEST_F(Notifications, ShowTheCleanedTextsAndRememberAConversationLink) {
  StderrCapture err;
  EXPECT_TRUE(show("  Ann\u200b  Lee ", "hello\n\tthere", "tidewren://c/ws1/conv2/m3"));
  ASSERT_EQ(h.app.notifications.size(), 1u);
  EXPECT_EQ(h.app.notifications[0].title, "Ann Lee");
  EXPECT_EQ(h.app.notifications[0].body, "hello there");
  // A click on it opens the application: its action is named like the tray's "open" item.
  EXPECT_EQ(h.app.notifications[0].open_label, "Open Tidewren");
  EXPECT_EQ(err.lines(), Lines{"[larkspin] notification requested title_chars=7 body_chars=11 "
                               "link=tidewren://c/ws1/conv2/m3 shown=true"});
  EXPECT_EQ(remembered().link, "tidewren://c/ws1/conv2/m3");
  EXPECT_EQ(remembered().shown_at_ms, 500u);
}

TEST_F(Notifications, ABlankTitleBecomesTheDisplayNameAndALongBodyIsCut) {
  StderrCapture err;
  EXPECT_TRUE(show("   ", std::string(300, 'x')));
  ASSERT_EQ(h.app.notifications.size(), 1u);
  EXPECT_EQ(h.app.notifications[0].title, "Tidewren");
  EXPECT_EQ(h.app.notifications[0].body, std::string(239, 'x') + "\u2026");
  EXPECT_EQ(err.lines(),
            Lines{"[larkspin] notification requested title_chars=8 body_chars=240 link=none shown=true"});
}

TEST_F(Notifications, AnEmptyBodyDoesNothing) {
  h.shell->notify_link.with([](NotifyLink& l) { l.link = "tidewren://c/a/b"; });
  StderrCapture err;
  EXPECT_FALSE(show("t", " \u200b\u2060 "));
  EXPECT_TRUE(err.lines().empty());
  EXPECT_TRUE(h.app.notifications.empty());
  EXPECT_EQ(remembered().link, "tidewren://c/a/b");
}

TEST_F(Notifications, InviteOrMalformedLinksClearTheRememberedOne) {
  for (const char* link : {"tidewren://invite/Zq7Xv2Lm9Kp4Rt8Wn3Ys6Hb1", "not a link"}) {
    h.shell->notify_link.with([](NotifyLink& l) { l.link = "tidewren://c/a/b"; });
    StderrCapture err;
    EXPECT_TRUE(show("t", "b", std::string(link)));
    EXPECT_EQ(err.lines(),
              Lines{"[larkspin] notification requested title_chars=1 body_chars=1 link=none shown=true"});
    EXPECT_EQ(remembered().link, std::nullopt);
  }
}

TEST_F(Notifications, TheSwitchesAreTestedForPresence) {
  {
    ScopedEnv on{"LARKSPIN_NOTIFY_PRETEND", ""};
    StderrCapture err;
    EXPECT_TRUE(show("t", "b", std::string("tidewren://c/a/b")));
    EXPECT_EQ(err.lines().size(), 1u);
    EXPECT_TRUE(h.app.notifications.empty());
    EXPECT_EQ(remembered().link, "tidewren://c/a/b");
  }
  {
    ScopedEnv off{"LARKSPIN_NO_NOTIFY", ""};
    ScopedEnv on{"LARKSPIN_NOTIFY_PRETEND", ""};
    StderrCapture err;
    EXPECT_FALSE(show("t", "b"));
    EXPECT_TRUE(err.lines().empty());
    EXPECT_EQ(remembered().link, "tidewren://c/a/b");
  }
}

TEST_F(Notifications, AFailedRequestStillCounts) {
  h.app.fail_notification_with = "no daemon";
  StderrCapture err;
  EXPECT_TRUE(show("t", "b", std::string("tidewren://c/a/b")));
  EXPECT_EQ(remembered().link, "tidewren://c/a/b");
}

TEST_F(Notifications, TheBadgeShowsTheCountAndTheTooltipFollowsTheLanguage) {
  badge_set(h.app, *h.shell, 7);
  badge_set(h.app, *h.shell, 100);
  badge_set(h.app, *h.shell, 0);
  EXPECT_EQ(h.app.badges, (std::vector<std::optional<std::uint32_t>>{7u, 100u, std::nullopt}));
  EXPECT_EQ(h.app.fake_tray("main")->spec.tooltip, "Tidewren");
  h.shell->chosen_language.with([](std::optional<std::size_t>& c) { c = core::find_language("de"); });
  badge_set(h.app, *h.shell, 4);
  EXPECT_EQ(h.app.fake_tray("main")->spec.tooltip, core::unread_title(*core::find_language("de"), 4));
  EXPECT_EQ(h.shell->unread.with([](std::uint32_t& u) { return u; }), 4u);
}

TEST(Badge, WithoutWindowOrTrayOnlyTheCountIsStored) {
  ShellHarness h;
  h.app.fail_badge_with = "unused";
  badge_set(h.app, *h.shell, 9);
  EXPECT_TRUE(h.app.badges.empty());
  EXPECT_EQ(h.shell->unread.with([](std::uint32_t& u) { return u; }), 9u);
}

}  // namespace
}  // namespace larkspin::desktop
