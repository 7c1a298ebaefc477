// Set-up: its fixed order, the crash part and when it is skipped, and the failures that end it.
#include "setup/setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "crash/panic_hook.hpp"
#include "larkspin/core/crash_files.hpp"
#include "larkspin/core/labels.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::ShellHarness;
using testing::StderrCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// The values come back in the assertions below: version and platform in the run marker, "Tidewren"
// in the first submenu's title and the tray's tooltip. The label "main" matters most, since set-up
// looks for a window entry of that name and fails without one.
SetupConfig main_window_config() {
  SetupConfig config;
  config.product_name = "Tidewren";
  config.version = "0.1.33";
  config.platform = "linux";
  platform::WindowSpec main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tidewren";
  config.windows = {main};
  return config;
}

// Builds what set-up is handed, from a shell that already made its server choice. With a rejected
// server, account and server keep their defaults. The crash directory comes from the environment
// at the moment of the call, so a test must have its ScopedEnv in place first.
SetupCopies copies_for(const Shell& shell) {
  SetupCopies copies;
  if (shell.server.ok()) {
    copies.account = shell.account;
    copies.server = shell.server.value();
  }
  // As start-up does: the crash directory from the environment as it stands.
  if (auto chosen = read_settings().crash_dir) copies.crash_dir = *chosen;
  return copies;
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string rather
// than an error, so a missing marker or spool shows up in the caller's check of the parsed result.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// gtest builds a new fixture for each test, so the crash directory starts empty and the fake
// platform has no history but the harness's own. ScopedEnv objects live in the test bodies and
// therefore restore the environment before `dir` is removed.
class SetUp : public ::testing::Test {
 protected:
  TempDir dir;
  ShellHarness h;
};

TEST_F(SetUp, RunsItsStepsInTheFixedOrder) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", dir.path().c_str()};
  h.app.launch_list = std::vector<std::string>{"tidewren://c/ws1/conv2"};
  // The harness constructor has already registered a single-instance handler and two states.
  // Clearing the list leaves set-up's own calls for the exact comparison below.
  h.app.calls.clear();
  StderrCapture err;
  platform::Status status = setup(h.app, main_window_config(), copies_for(*h.shell));
  // Reading the lines also ends the capture, so it is done once and the result kept.
  Lines lines = err.lines();
  ASSERT_TRUE(bool(status)) << status.error();
  // The listener exists before the launch links are read; the window is built after menu bar and tray,
  // and gets its event handler last. Focusing after the launch links finds no window yet.
  EXPECT_EQ(h.app.calls, (Lines{"deep_links listen", "deep_links launch_urls", "menu_bar set",
                                "create_tray main", "create_window main", "window main on_event"}));
  EXPECT_EQ(lines, (Lines{"[larkspin] starting; account=session@http://127.0.0.1:4100",
                          "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv2",
                          "[larkspin] engine: hardware acceleration the engine's default (GPU), cache model document viewer"}));
  EXPECT_EQ(h.shell->crash_dir.get(), dir.path());
  EXPECT_EQ(h.shell->marker_dir.get(), dir.path());
  EXPECT_TRUE(panic_hook_installed());
  auto marker = core::read_run_marker(read_file(dir.path() / "running.marker"));
  ASSERT_TRUE(marker.has_value());
  // A marker just written has no later sign of life, so both times are equal. The previous-run
  // test below uses 1000 and 61000 instead, a run of 60 seconds.
  EXPECT_EQ(marker->started_ms, marker->alive_ms);
  EXPECT_EQ(marker->version, "0.1.33");
  EXPECT_EQ(marker->platform, "linux");
  // The spool appears when there is something to record; a first run in an empty directory finds
  // no old marker.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "panic.spool"));
}

// Takes away both sources of the crash directory: the variable is unset and the data directory
// lookup fails. Set-up reports this before its "starting" line and still succeeds.
TEST_F(SetUp, WithoutADataDirectoryEveryCrashStepIsSkipped) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", nullptr};
  h.app.data_dir = core::fail("no home directory");
  StderrCapture err;
  platform::Status status = setup(h.app, main_window_config(), copies_for(*h.shell));
  ASSERT_TRUE(bool(status));
  EXPECT_EQ(err.lines(),
            (Lines{"[larkspin] native panic reports off: no app data directory (no home directory)",
                   "[larkspin] starting; account=session@http://127.0.0.1:4100",
                   "[larkspin] engine: hardware acceleration the engine's default (GPU), cache model document viewer"}));
  EXPECT_FALSE(h.shell->crash_dir.get().has_value());
  EXPECT_FALSE(h.shell->marker_dir.get().has_value());
  // The rest of set-up still ran.
  EXPECT_NE(h.app.fake_window("main"), nullptr);
}

TEST_F(SetUp, AnEmptyCrashDirectoryVariableCountsAsUnset) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", ""};
  // This directory does not exist yet. The marker found inside it at the end shows that set-up
  // creates the missing levels, including the "crash" directory it appends to the data directory.
  h.app.data_dir = dir.path() / "app.tidewren.desktop";
  StderrCapture err;
  ASSERT_TRUE(bool(setup(h.app, main_window_config(), copies_for(*h.shell))));
  // Called to end the capture; the text itself is not compared here.
  err.lines();
  EXPECT_EQ(h.shell->crash_dir.get(), dir.path() / "app.tidewren.desktop" / "crash");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "app.tidewren.desktop" / "crash" / "running.marker"));
}

TEST_F(SetUp, AMarkerLeftByThePreviousRunIsRecordedOnce) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", dir.path().c_str()};
  // Started at 1000 ms and last alive at 61000 ms, which gives the "ran about 60s" expected below.
  // Version 0.1.32 differs from the running 0.1.33, so the message proves that the version is
  // taken from the marker.
  core::write_run_marker(dir.path().string(), core::RunMarker{1000, 61000, "0.1.32", "linux"});
  StderrCapture err;
  ASSERT_TRUE(bool(setup(h.app, main_window_config(), copies_for(*h.shell))));
  Lines lines = err.lines();
  // Stops the test before the two indexed reads if fewer lines came out.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[larkspin] previous run ended without a clean shutdown: recorded for the next report");
  EXPECT_EQ(lines[1], "[larkspin] starting; account=session@http://127.0.0.1:4100");
  std::vector<core::SpoolRecord> records = core::read_spool_text(read_file(dir.path() / "panic.spool"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].location, "unclean-exit");
  EXPECT_EQ(records[0].message, "the previous run of 0.1.32 ended without a clean shutdown");
  // rfind with position 0 is a prefix test. The rest of the text is left open because it depends
  // on how the last-alive time is written out.
  EXPECT_EQ(records[0].backtrace.rfind("ran about 60s; last alive about ", 0), 0u);
}

TEST_F(SetUp, ARejectedServerShowsNoAccount) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", dir.path().c_str()};
  StderrCapture err;
  // Account and server stay at their defaults although the harness's shell holds an accepted
  // address. The expected "<no server configured>" therefore shows that the line is written from
  // the copies, not from the shell.
  SetupCopies copies;
  copies.crash_dir = dir.path();
  ASSERT_TRUE(bool(setup(h.app, main_window_config(), copies)));
  EXPECT_EQ(err.lines(), (Lines{"[larkspin] starting; account=<no server configured>",
                                "[larkspin] engine: hardware acceleration the engine's default (GPU), cache model document viewer"}));
}

TEST_F(SetUp, MenuBarAndTrayFollowTheSystemLanguage) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", dir.path().c_str()};
  // The first entry gives no labels and the second does, so the German texts expected below show
  // that the list is walked in order and that the region part of "de-DE" does not prevent a match.
  h.app.languages = {"nb-NO", "de-DE"};
  StderrCapture err;
  ASSERT_TRUE(bool(setup(h.app, main_window_config(), copies_for(*h.shell))));
  err.lines();
  // Expected texts are read from the label tables, so rewording a translation does not break this
  // test.
  std::size_t de = *core::find_language("de");
  ASSERT_TRUE(h.app.menu.installed.has_value());
  const auto& submenus = h.app.menu.installed->submenus;
  // Fixed with ASSERT because the checks below index up to submenu 5.
  ASSERT_EQ(submenus.size(), 6u);
  EXPECT_EQ(submenus[0].title, "Tidewren");
  EXPECT_EQ(submenus[1].title, core::MENU_LABELS[de].file);
  EXPECT_EQ(submenus[2].title, core::MENU_LABELS[de].edit);
  EXPECT_TRUE(submenus[5].items.empty());
  platform::fake::FakeTray* tray = h.app.fake_tray("main");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->spec.tooltip, "Tidewren");
  ASSERT_EQ(tray->spec.menu.size(), 2u);
  EXPECT_EQ(tray->spec.menu[0].id, "open");
  EXPECT_EQ(tray->spec.menu[0].text, core::TRAY_LABELS[de].open);
  EXPECT_EQ(tray->spec.menu[1].id, "quit");
  EXPECT_FALSE(tray->spec.menu_on_left_click);
}

TEST_F(SetUp, AMenuBarFailureIsLoggedAndSetUpGoesOn) {
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", dir.path().c_str()};
  h.app.menu.fail_with = "no menu support";
  StderrCapture err;
  ASSERT_TRUE(bool(setup(h.app, main_window_config(), copies_for(*h.shell))));
  Lines lines = err.lines();
  // Searched for anywhere in the output, as the line's position is not part of the rule.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[larkspin] menu bar stays as it was: no menu support"),
            lines.end());
  // The window is built after the menu bar, so its presence proves that set-up carried on past the
  // failure.
  EXPECT_NE(h.app.fake_window("main"), nullptr);
}

// One way for set-up to fail. `window_built` says whether building the window was attempted, not
// whether a window came of it: in the "window" case the call is recorded and then fails.
struct SetupFailure {
  const char* name;
  std::optional<std::string> tray_error;
  std::optional<std::string> window_error;
  bool no_window_entry;
  const char* expected;
  bool window_built;
};

class SetUpFailures : public ::testing::TestWithParam<SetupFailure> {};

TEST_P(SetUpFailures, EndSetUpWithTheError) {
  TempDir dir;
  ScopedEnv crash{"LARKSPIN_CRASH_DIR", dir.path().c_str()};
  ShellHarness h;
  h.app.fail_tray_with = GetParam().tray_error;
  h.app.fail_window_with = GetParam().window_error;
  SetupConfig config = main_window_config();
  if (GetParam().no_window_entry) config.windows.clear();
  StderrCapture err;
  platform::Status status = setup(h.app, config, copies_for(*h.shell));
  err.lines();
  ASSERT_FALSE(bool(status));
  EXPECT_EQ(status.error(), GetParam().expected);
  // A tray failure comes before the window step and gives 0 calls, a window failure gives 1, and a
  // missing entry gives 0 because there is nothing to build from.
  EXPECT_EQ(h.app.calls_starting("create_window").size(), GetParam().window_built ? 1u : 0u);
  EXPECT_EQ(h.app.fake_window("main"), nullptr);
}

// The last argument turns `name` into the test's suffix, as in
// Cases/SetUpFailures.EndSetUpWithTheError/tray. gtest wants these names unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SetUpFailures,
                         ::testing::Values(SetupFailure{"tray", "no status notifier", std::nullopt, false,
                                                        "no status notifier", false},
                                           SetupFailure{"window", std::nullopt, "no web view", false,
                                                        "no web view", true},
                                           SetupFailure{"entry", std::nullopt, std::nullopt, true,
                                                        "a window config named `main`", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace larkspin::desktop
