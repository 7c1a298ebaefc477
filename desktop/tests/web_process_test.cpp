// The page's web process ends: the page comes back by itself once, and by the user's choice when it ends
// again within a minute.
#include "window/web_process.hpp"

#include <gtest/gtest.h>

#include "exits/exits.hpp"
#include "focus/focus.hpp"
#include "menus/menus.hpp"
#include "policy/policy.hpp"
#include "setup/setup.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ShellHarness;
using testing::StderrCapture;
using Lines = std::vector<std::string>;

// Holds a shell with one main window that stands at a conversation's address. Tests report the end
// of the web process through end() and then look at the loads and messages that the fake window
// recorded.
class WebProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    window = &h.make_main_window();
    window->view.m_url = "larkspin://localhost/index.html#/w/ws1/c/conv2";
  }
  // Sets the harness's clock before reporting the end, so the one-minute rule is tested without
  // waiting. Times in one test must go up, as on a real clock.
  void end(std::uint64_t at_ms, const char* reason = "crashed") {
    h.now_ms = at_ms;
    on_web_process_ended(h.app, window->view, reason);
  }
  ShellHarness h;
  platform::fake::FakeWindow* window = nullptr;
};

TEST_F(WebProcess, TheFirstEndReloadsThePageWhereItWas) {
  StderrCapture err;
  end(5000);
  EXPECT_EQ(err.lines(), (Lines{"[larkspin] web process ended (crashed)",
                                "[larkspin] reloading the page after its web process ended"}));
  EXPECT_EQ(window->view.loads, Lines{"larkspin://localhost/index.html#/w/ws1/c/conv2"});
  // The first end is handled without asking: a reload and a line in the log, but no message.
  EXPECT_TRUE(window->messages.empty());
}

TEST_F(WebProcess, AnAddressOutsideTheApplicationReloadsTheStartPage) {
  // The page's own address is reloaded only when it belongs to the application. For a foreign one
  // the shell falls back to its start page, without a route.
  window->view.m_url = "https://chat.example.com/files/1";
  StderrCapture err;
  end(5000);
  err.lines();
  EXPECT_EQ(window->view.loads, Lines{"larkspin://localhost/index.html"});
}

TEST_F(WebProcess, EndingAgainWithinAMinuteAsksTheUser) {
  struct Case {
    std::uint64_t second_at_ms;
    bool asks;
  };
  // The limit is exclusive: after an end at 5000, a second at 64999 (59999 ms later) asks, while
  // one at 65000 (60000 ms later) reloads by itself again.
  for (Case c : {Case{5000 + 1, true}, Case{5000 + 59999, true}, Case{5000 + 60000, false},
                 Case{5000 + 600000, false}}) {
    // Each case gets its own shell, since the time of the last end would otherwise carry over into
    // the next case.
    ShellHarness fresh;
    platform::fake::FakeWindow& w = fresh.make_main_window();
    w.view.m_url = "larkspin://localhost/index.html#/w/ws1";
    StderrCapture err;
    fresh.now_ms = 5000;
    on_web_process_ended(fresh.app, w.view, "crashed");
    fresh.now_ms = c.second_at_ms;
    on_web_process_ended(fresh.app, w.view, "crashed");
    err.lines();
    // The first end accounts for one load. When the user is asked, the second end adds none until
    // the button is pressed.
    EXPECT_EQ(w.view.loads.size(), c.asks ? 1u : 2u) << c.second_at_ms;
    ASSERT_EQ(w.messages.size(), c.asks ? 1u : 0u) << c.second_at_ms;
    if (!c.asks) continue;
    EXPECT_EQ(w.messages[0].text, "The page stopped working again. Reload it to go on.");
    EXPECT_EQ(w.messages[0].action_label, "Reload");
    EXPECT_EQ(w.messages[0].dismiss_label, "Close");
    // Its button reloads at the same address.
    w.messages[0].on_action();
    EXPECT_EQ(w.view.loads,
              (Lines{"larkspin://localhost/index.html#/w/ws1", "larkspin://localhost/index.html#/w/ws1"}));
  }
}

// Closing the message leaves the page stopped; a second launch or an activation loads it again at its
// address, once: whatever is loaded ends the stop.
TEST_F(WebProcess, ASecondLaunchOrAnActivationReloadsAStoppedPage) {
  // The activation case arrives as a run event, so the shell's handler has to be connected here
  // for it to have an effect.
  h.app.run_handler = on_run_event;
  struct Case {
    const char* name;
    std::function<void()> bring_back;
  };
  const Case cases[] = {
      {"second launch", [this] { h.app.second_launch({}, "/"); }},
      {"activation", [this] { h.app.fire_run_event(platform::RunEvent::Reopen); }},
  };
  std::uint64_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->view.loads.clear();
    window->messages.clear();
    // Keeps the rounds more than a minute apart: the first has its ends at 120000 and 121000, the
    // second begins at 240000. Its first end is therefore a fresh one, and only the end 1000 ms
    // later raises the message.
    at += 120000;
    StderrCapture err;
    end(at);
    end(at + 1000);
    ASSERT_EQ(window->messages.size(), 1u);
    // Drops the automatic reload of the first end, so what is counted below comes from bring_back
    // alone.
    window->view.loads.clear();
    // Nothing stopped yet for a launch before the end: covered below; here the message was closed unused.
    c.bring_back();
    EXPECT_EQ(window->view.loads, Lines{"larkspin://localhost/index.html#/w/ws1/c/conv2"});
    EXPECT_TRUE(window->visible);
    // Reports that the reload has begun, which clears the stopped state. The second bring_back
    // must then leave the number of loads at one.
    on_page_load(h.app, platform::PageLoadEvent::Started);
    c.bring_back();
    EXPECT_EQ(window->view.loads.size(), 1u);
    EXPECT_EQ(err.lines().back(), "[larkspin] reloading the page after its web process ended");
  }
}

TEST_F(WebProcess, APageThatCameBackByItselfIsNotReloadedByASecondLaunch) {
  StderrCapture err;
  end(5000);
  // The automatic reload has started, so the page no longer counts as stopped and the launch must
  // not load it a second time.
  on_page_load(h.app, platform::PageLoadEvent::Started);
  h.app.second_launch({}, "/");
  EXPECT_EQ(window->view.loads.size(), 1u);
}

TEST_F(WebProcess, TheMessageIsInTheShellsLanguage) {
  // The language is set before the process ends, because the message's text and both labels are
  // expected in it.
  ASSERT_FALSE(language_set(h.app, *h.shell, "de").failure());
  StderrCapture err;
  end(5000);
  end(6000);
  ASSERT_EQ(window->messages.size(), 1u);
  EXPECT_EQ(window->messages[0].text,
            "Die Seite funktioniert schon wieder nicht mehr. Laden Sie sie neu, um fortzufahren.");
  EXPECT_EQ(window->messages[0].action_label, "Neu laden");
  EXPECT_EQ(window->messages[0].dismiss_label, "Schließen");
}

// Checks the wiring that the fixture skips: the end is reported through the handler that setup()
// put on the window, not by calling on_web_process_ended directly.
TEST(WebProcessSetUp, TheMainWindowBuiltBySetUpReloadsWhenItsProcessEnds) {
  ShellHarness h;
  testing::TempDir dir;
  SetupConfig config;
  config.version = "0.1.33";
  config.platform = "linux";
  platform::WindowSpec main;
  main.label = "main";
  main.url = "index.html";
  config.windows = {main};
  SetupCopies copies;
  copies.crash_dir = dir.path();
  StderrCapture err;
  ASSERT_TRUE(bool(setup(h.app, config, copies)));
  platform::fake::FakeWindow* window = h.app.fake_window("main");
  ASSERT_NE(window, nullptr);
  // Calling an empty handler would throw, so its presence is asserted before it is used.
  ASSERT_TRUE(window->handlers.on_web_process_ended);
  window->view.m_url = "larkspin://localhost/index.html";
  window->handlers.on_web_process_ended(window->view, "crashed");
  err.lines();
  EXPECT_EQ(window->view.loads, Lines{"larkspin://localhost/index.html"});
}

}  // namespace
}  // namespace larkspin::desktop
