// Start-up: the server choice, the registration order, the package thread and its failures.
#include "startup/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>

#include "crash/panic_hook.hpp"
#include "larkspin/core/crash_files.hpp"
#include "larkspin/package/context.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::StderrCapture;
using testing::TempDir;
using Calls = std::vector<std::string>;

// Passed to choose_server as an argument, so the table does not depend on the address built into
// the package; that one has its own test below.
constexpr std::string_view DEFAULT_ORIGIN = "https://chat.tidewren.app";

// One value of the server variable and the origin it must lead to. A null `env` means that the
// variable is not set.
struct ServerCase {
  const char* env;
  const char* origin;  // null: rejected
};

class ServerChoiceCases : public ::testing::TestWithParam<ServerCase> {};

// An accepted address gives the account "session@" plus the origin. A rejected one leaves the
// account empty, which set-up later shows as "<no server configured>".
TEST_P(ServerChoiceCases, PicksTheAddressAndTheAccount) {
  ServerChoice choice = choose_server(GetParam().env, DEFAULT_ORIGIN);
  if (GetParam().origin == nullptr) {
    ASSERT_FALSE(choice.server.ok());
    EXPECT_EQ(choice.account, "");
  } else {
    ASSERT_TRUE(choice.server.ok());
    EXPECT_EQ(choice.server.value().server_origin, GetParam().origin);
    EXPECT_EQ(choice.account, std::string("session@") + GetParam().origin);
  }
}

// Three outcomes are told apart. Unset, blank (U+3000 counts as a space) or not valid UTF-8 falls
// back to the default: 0xff never occurs in UTF-8, and 0xc3 lacks its second byte. Surrounding
// white space is trimmed from a usable address. A readable address that breaks the rules is
// rejected and not replaced by the default.
INSTANTIATE_TEST_SUITE_P(
    Env, ServerChoiceCases,
    ::testing::Values(ServerCase{nullptr, "https://chat.tidewren.app"},
                      ServerCase{"", "https://chat.tidewren.app"},
                      ServerCase{" \t\n\u3000", "https://chat.tidewren.app"},
                      ServerCase{"  http://127.0.0.1:4100 \n", "http://127.0.0.1:4100"},
                      ServerCase{"http://127.0.0.1:4100\xff", "https://chat.tidewren.app"},
                      ServerCase{"\xc3", "https://chat.tidewren.app"},
                      ServerCase{"http://chat.example.com", nullptr}, ServerCase{"ftp://x", nullptr}));

TEST(ServerChoice, TheBuiltInDefaultPassesTheAddressRules) {
  ServerChoice choice = choose_server(nullptr, package::DEFAULT_SERVER);
  ASSERT_TRUE(choice.server.ok());
  EXPECT_EQ(choice.server.value().server_origin.rfind("https://", 0), 0u);
}

// Member order matters: `crash` must exist before `crash_env` reads its path. Destruction runs the
// other way, so both variables are restored before the directory is removed.
class StartUp : public ::testing::Test {
 protected:
  TempDir crash;
  ScopedEnv crash_env{"LARKSPIN_CRASH_DIR", crash.path().c_str()};
  ScopedEnv server_env{"LARKSPIN_SERVER", "http://127.0.0.1:4100"};
  platform::fake::FakePlatform app;
};

TEST_F(StartUp, RegistersTheRolesInOrderThenBuildsAndRuns) {
  StderrCapture err;
  int status = run_with(app, package::build_context);
  err.lines();
  EXPECT_EQ(status, 0);
  // Pins the first eleven calls and leaves later ones open, since set-up adds its own. The range
  // needs at least eleven recorded calls.
  Calls first(app.calls.begin(), app.calls.begin() + 11);
  EXPECT_EQ(first, (Calls{"register single_instance", "register deep_links", "register notifications",
                          "register opener", "register state", "register state", "register command_handler",
                          "register updater", "register setup", "build", "run"}));
  // An empty result would mean that the set-up step never ran, so presence is checked before
  // success.
  ASSERT_TRUE(app.setup_result.has_value());
  EXPECT_TRUE(bool(*app.setup_result));
}

TEST_F(StartUp, HandsThePackageToTheApplication) {
  StderrCapture err;
  run_with(app, package::build_context);
  err.lines();
  ASSERT_TRUE(app.context.has_value());
  EXPECT_EQ(app.context->identifier, "app.tidewren.desktop");
  // Two separate schemes: "larkspin" serves the pages inside the application, as in the request
  // below, while "tidewren" is the one for links from outside.
  EXPECT_EQ(app.context->scheme, "larkspin");
  EXPECT_EQ(app.context->deep_link_schemes, Calls{"tidewren"});
  ASSERT_TRUE(app.context->window_icon.has_value());
  // At four bytes a pixel, 4096 bytes are 1024 pixels.
  EXPECT_EQ(app.context->window_icon->rgba.size(), 4096u);
  platform::SchemeResponse index = app.context->serve("larkspin://localhost/index.html");
  EXPECT_EQ(index.status, 200);
  // Compared by prefix, so a charset parameter may follow the type.
  EXPECT_EQ(index.content_type.rfind("text/html", 0), 0u);
}

TEST_F(StartUp, TheStateHoldsTheServerAccountAndAFreshHolder) {
  StderrCapture err;
  run_with(app, package::build_context);
  err.lines();
  Shell& shell = app.state<Shell>();
  ASSERT_TRUE(shell.server.ok());
  EXPECT_EQ(shell.account, "session@http://127.0.0.1:4100");
  EXPECT_EQ(shell.secrets->service, "app.tidewren.desktop");
  EXPECT_EQ(shell.secrets->timeout, std::chrono::seconds(10));
  // `ready` must start false: links that arrive before the page is ready are held, and a holder
  // that began as ready would not hold the launch link.
  shell.links.with([](core::LinkHolder& l) {
    EXPECT_FALSE(l.ready);
    EXPECT_EQ(l.max_pending, 8u);
    EXPECT_EQ(l.dedupe_window_ms, 2000u);
  });
  EXPECT_EQ(shell.notify_link.with([](NotifyLink& n) { return n.ttl_ms; }), 15000u);
}

TEST_F(StartUp, ARejectedServerIsKeptAndSetUpSaysSo) {
  // Overrides the fixture's value for this test. Being the inner object it is destroyed first, so
  // it puts the fixture's address back before the fixture restores the original environment.
  ScopedEnv bad{"LARKSPIN_SERVER", "http://chat.example.com"};
  StderrCapture err;
  // A rejected address does not end start-up. The run returns 0 and the error stays in the Shell
  // for later readers.
  EXPECT_EQ(run_with(app, package::build_context), 0);
  std::vector<std::string> lines = err.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[larkspin] starting; account=<no server configured>"),
            lines.end());
  Shell& shell = app.state<Shell>();
  ASSERT_FALSE(shell.server.ok());
  EXPECT_EQ(shell.server.error(), core::ConfigError::Insecure);
  EXPECT_EQ(shell.account, "");
}

TEST_F(StartUp, ThePackageIsBuiltOnAnotherThreadWithAnEightMebibyteStack) {
  pthread_t main_thread = pthread_self();
  bool other_thread = false;
  std::size_t stack = 0;
  StderrCapture err;
  // The callback runs on the package thread and writes to locals of this test. They are read after
  // run_with has returned.
  run_with(app, [&] {
    other_thread = !pthread_equal(pthread_self(), main_thread);
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the check sees the stack really in use.
    // The call fills `attr`, which has to be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return package::build_context();
  });
  err.lines();
  EXPECT_TRUE(other_thread);
  // A lower bound, because the system may round the requested 8388608 bytes up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST_F(StartUp, APackageThatFailsToBuildEndsWithStatus101BeforeAnyBuild) {
  StderrCapture err;
  // The return type is spelled out because a body that only throws would be deduced as void. The
  // exception must not leave the package thread: run_with turns it into one log line and a
  // returned status.
  int status = run_with(app, []() -> package::ApplicationContext {
    throw package::ContextBuildError("the version does not parse");
  });
  EXPECT_EQ(err.lines(), Calls{"[larkspin] the generated application context panicked during creation"});
  EXPECT_EQ(status, 101);
  EXPECT_TRUE(app.calls_starting("build").empty());
  EXPECT_TRUE(app.calls_starting("run").empty());
  // Nothing of set-up ran: no marker in the crash directory.
  EXPECT_FALSE(std::filesystem::exists(crash.path() / "running.marker"));
}

TEST_F(StartUp, AFailedApplicationBuildEndsWithStatus101) {
  app.fail_build_with = "no display";
  StderrCapture err;
  int status = run_with(app, package::build_context);
  EXPECT_EQ(err.lines(), Calls{"[larkspin] error while building the larkspin shell: no display"});
  EXPECT_EQ(status, 101);
  // Here the package was fine and the build was tried, so the status is the same 101 as above but
  // the message differs and the run loop is never entered.
  EXPECT_TRUE(app.calls_starting("run").empty());
}

TEST_F(StartUp, ASetUpErrorEndsTheProcessAndIsRecorded) {
  // The hook is installed once per process, for the crash directory of that moment; CTest runs every test
  // in a process of its own.
  if (panic_hook_installed()) GTEST_SKIP() << "an earlier test of this process installed the panic hook";
  // Set before the death test so that the child process inherits it.
  app.fail_tray_with = "no status notifier";
  // The statement runs in a child process, and the text is matched against that child's standard
  // error. Changes to `app` or to the hook state stay in the child, but the spool file it writes
  // is on disk, where the lines below read it.
  EXPECT_DEATH(run_with(app, package::build_context),
               "error while running the set-up step: no status notifier");
  std::ifstream in(crash.path() / "panic.spool");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<core::SpoolRecord> records = core::read_spool_text(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "error while running the set-up step: no status notifier");
  EXPECT_EQ(records[0].thread, "main");
}

TEST_F(StartUp, TheExitStatusOfTheRunLoopIsTheProcessStatus) {
  // Differs from both 0 and 101, so the result can be neither a plain success nor a start-up
  // failure.
  app.exit_status = 3;
  StderrCapture err;
  EXPECT_EQ(run_with(app, package::build_context), 3);
  err.lines();
}

}  // namespace
}  // namespace larkspin::desktop
