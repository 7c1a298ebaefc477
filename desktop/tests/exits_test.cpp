// The clean-exit rule on every orderly exit, and the run events.
#include "exits/exits.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "larkspin/core/crash_files.hpp"
#include "menus/menus.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ShellHarness;
using testing::TempDir;
using Calls = std::vector<std::string>;

// Writes a run marker into the directory and returns the path the tests look at. The file name
// must match the one core::write_run_marker uses: with a wrong name the tests that expect a
// removed marker would pass without proving anything, and those that expect it to stay would fail.
std::filesystem::path write_marker(const TempDir& dir) {
  core::write_run_marker(dir.path().string(), core::RunMarker{1, 2, "0.1.33", "linux"});
  return dir.path() / "running.marker";
}

// Gives each test a fresh shell and temporary directory. QUITTING is a global that outlives the
// fixture, so it is cleared on both sides: before, in case an earlier test left it set, and after,
// so that later tests do not start in a quitting state.
class ExitPaths : public ::testing::Test {
 protected:
  void SetUp() override { QUITTING.store(false); }
  void TearDown() override { QUITTING.store(false); }
  ShellHarness h;
  TempDir dir;
};

TEST_F(ExitPaths, ExitEventSetsTheFlagThenRemovesTheMarker) {
  auto marker = write_marker(dir);
  // This is how the exit handler learns where the marker is; the next test leaves it out and the
  // file stays.
  h.shell->marker_dir.set(dir.path());
  // The flag is still clear after run returns, so it is the fired Exit event that sets it.
  h.app.run(on_run_event);
  EXPECT_FALSE(QUITTING.load());
  h.app.fire_run_event(platform::RunEvent::Exit);
  EXPECT_TRUE(QUITTING.load());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ExitPaths, ExitWithoutAMarkerDirectoryOnlySetsTheFlag) {
  auto marker = write_marker(dir);
  on_run_event(h.app, platform::RunEvent::Exit);
  EXPECT_TRUE(QUITTING.load());
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(ExitPaths, OtherRunEventsChangeNothing) {
  auto marker = write_marker(dir);
  h.shell->marker_dir.set(dir.path());
  h.make_main_window();
  // ExitRequested belongs here: a request is not yet the exit, so neither the flag nor the marker
  // may change until Exit arrives. The window exists so that a stray focus request would show up
  // in the calls.
  for (auto event :
       {platform::RunEvent::Ready, platform::RunEvent::ExitRequested, platform::RunEvent::Other}) {
    on_run_event(h.app, event);
  }
  EXPECT_FALSE(QUITTING.load());
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_TRUE(h.app.calls.empty());
}

TEST_F(ExitPaths, TrayQuitMarksTheRunCleanAndEndsWithStatusZero) {
  auto marker = write_marker(dir);
  h.shell->marker_dir.set(dir.path());
  // Registers the run handler first, so that the exit the tray item asks for can go on to the Exit
  // event.
  h.app.run(on_run_event);
  on_tray_menu_event(h.app, "quit");
  EXPECT_TRUE(QUITTING.load());
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(h.app.exit_status, 0);
  // The exit request then reaches the Exit run event, whose removal finds no marker.
  EXPECT_EQ(h.app.calls_starting("exit"), Calls{"exit 0"});
}

// No run handler is passed to the app here, so this covers what the tray handler does by itself:
// it sets the flag and asks for status 0 even when it has no directory to look in.
TEST_F(ExitPaths, TrayQuitWithoutMarkerDirectoryTouchesNoFile) {
  auto marker = write_marker(dir);
  on_tray_menu_event(h.app, "quit");
  EXPECT_TRUE(QUITTING.load());
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(h.app.exit_status, 0);
}

// The block runs in a child process, so its effect on QUITTING does not reach the other tests. If
// the handler returned after the failed request, abort would end the child by a signal and the
// check for exit code 0 would fail.
TEST(ExitPathsDeath, TrayQuitEndsAtOnceWithStatusZeroWhenTheExitRequestFails) {
  EXPECT_EXIT(
      {
        ShellHarness h;
        h.app.fail_exit_with = "loop gone";
        on_tray_menu_event(h.app, "quit");
        std::abort();
      },
      ::testing::ExitedWithCode(0), "");
}

// Item ids are matched exactly: "Quit" differs from "quit" only in case and is ignored.
TEST_F(ExitPaths, UnknownTrayItemsDoNothing) {
  h.make_main_window();
  on_tray_menu_event(h.app, "Quit");
  on_tray_menu_event(h.app, "");
  EXPECT_FALSE(QUITTING.load());
  EXPECT_TRUE(h.app.calls.empty());
}

TEST_F(ExitPaths, ReopenBringsAHiddenWindowBack) {
  auto& window = h.make_main_window();
  // Closing hides the window, and its call is then cleared so that the list below holds just what
  // Reopen asks for.
  window.fire(platform::WindowEventKind::CloseRequested);
  h.app.calls.clear();
  on_run_event(h.app, platform::RunEvent::Reopen);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(h.app.calls, (Calls{"window main show", "window main unminimize", "window main set_focus"}));
}

TEST_F(ExitPaths, ReopenBeforeTheWindowExistsDoesNothing) {
  h.app.calls.clear();
  on_run_event(h.app, platform::RunEvent::Reopen);
  EXPECT_TRUE(h.app.calls.empty());
}

struct TrayClick {
  platform::TrayIconEvent event;
  bool focuses;
};

class TrayIconClicks : public ::testing::TestWithParam<TrayClick> {};

TEST_P(TrayIconClicks, OnlyTheReleaseOfALeftClickBringsTheWindowForward) {
  ShellHarness h;
  h.make_main_window();
  on_tray_icon_event(h.app, GetParam().event);
  // Any recorded call counts as coming forward; which calls those are is checked in the Reopen
  // test.
  EXPECT_EQ(!h.app.calls.empty(), GetParam().focuses);
}

using K = platform::TrayIconEvent::Kind;
using B = platform::MouseButton;
using S = platform::ButtonState;
// The rows after the first differ from it in one field. DoubleClick and Enter keep Left and Up, so
// a handler that looked at button and state but not at the kind would fail.
INSTANTIATE_TEST_SUITE_P(Events, TrayIconClicks,
                         ::testing::Values(TrayClick{{K::Click, B::Left, S::Up}, true},
                                           TrayClick{{K::Click, B::Left, S::Down}, false},
                                           TrayClick{{K::Click, B::Right, S::Up}, false},
                                           TrayClick{{K::DoubleClick, B::Left, S::Up}, false},
                                           TrayClick{{K::Enter, B::Left, S::Up}, false}));

}  // namespace
}  // namespace larkspin::desktop
