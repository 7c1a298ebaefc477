// The keychain store over the real Secret Service backend, against a gnome-keyring that keyring.sh starts
// on the test's own session bus (its process id in LARKSPIN_KEYRING_PID). The tests run in order, in one
// process: the last one freezes the daemon.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "../page_timeline.hpp"
#include "platform/keychain.hpp"
#include "secrets/secret_commands.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {
namespace {

using Clock = std::chrono::steady_clock;
using testing::describe;
using testing::PageTimeline;

constexpr const char* SERVICE = "app.tidewren.desktop";
constexpr const char* ACCOUNT = "session@http://127.0.0.1:4100";

// A shell as start-up makes it: the Secret Service keychain and the store's own time-out.
std::unique_ptr<Shell> make_shell() {
  auto store = std::make_shared<SecretStore>(platform::gtk::make_secret_service_keychain(), SERVICE);
  return std::make_unique<Shell>(core::parse_server_address(std::string_view("http://127.0.0.1:4100")),
                                 ACCOUNT, Clock::now(), store);
}

pid_t keyring_pid() {
  const char* text = std::getenv("LARKSPIN_KEYRING_PID");
  return text != nullptr ? static_cast<pid_t>(std::atoi(text)) : 0;
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(keyring_pid(), 0) << "run through keyring.sh"; }

  CommandAnswer run(CommandAnswer answer) {
    page.add("answer " + describe(answer));
    return answer;
  }

  PageTimeline page;
};

TEST_F(Keyring, SetGetDeleteAndGetAgainGoThroughTheKeyring) {
  auto shell = make_shell();
  EXPECT_EQ(describe(run(secret_get(*shell, page.emitter()))), "ok null");
  EXPECT_EQ(describe(run(secret_set(*shell, page.emitter(), "token \xC3\xA9 1"))), "ok null");
  EXPECT_EQ(describe(run(secret_get(*shell, page.emitter()))), "ok \"token \xC3\xA9 1\"");

  // Another store of its own (as a later run would have) reads it from the keyring, not from a map.
  auto later_run = make_shell();
  EXPECT_EQ(describe(secret_get(*later_run, page.emitter())), "ok \"token \xC3\xA9 1\"");
  EXPECT_EQ(describe(run(secret_set(*shell, page.emitter(), "token 2"))), "ok null");
  EXPECT_EQ(describe(secret_get(*later_run, page.emitter())), "ok \"token 2\"");

  EXPECT_EQ(describe(run(secret_delete(*shell, page.emitter()))), "ok null");
  EXPECT_EQ(describe(run(secret_get(*shell, page.emitter()))), "ok null");
  EXPECT_EQ(describe(secret_get(*later_run, page.emitter())), "ok null");
  // Deleting what is not there is no failure either.
  EXPECT_EQ(describe(run(secret_delete(*shell, page.emitter()))), "ok null");

  EXPECT_FALSE(shell->secrets->degraded.load());
  EXPECT_FALSE(later_run->secrets->degraded.load());
  for (const std::string& entry : page.entries()) EXPECT_EQ(entry.rfind("answer", 0), 0u) << entry;
}

TEST_F(Keyring, ItemsOfOtherAccountsAreApart) {
  auto store = std::make_shared<SecretStore>(platform::gtk::make_secret_service_keychain(), SERVICE);
  Shell one(core::parse_server_address(std::string_view("http://127.0.0.1:4100")), ACCOUNT, Clock::now(),
            store);
  Shell other(core::parse_server_address(std::string_view("http://127.0.0.1:4200")),
              "session@http://127.0.0.1:4200", Clock::now(), store);
  EXPECT_EQ(describe(secret_set(one, page.emitter(), "one")), "ok null");
  EXPECT_EQ(describe(secret_set(other, page.emitter(), "other")), "ok null");
  EXPECT_EQ(describe(secret_get(one, page.emitter())), "ok \"one\"");
  EXPECT_EQ(describe(secret_delete(other, page.emitter())), "ok null");
  EXPECT_EQ(describe(secret_get(one, page.emitter())), "ok \"one\"");
  EXPECT_EQ(describe(secret_delete(one, page.emitter())), "ok null");
}

// Last: the daemon is frozen (every keyring call hangs) for the rest of this process.
TEST_F(Keyring, AFrozenKeyringCostsTheFirstCommandTheTimeOutThenTheMapAnswersAtOnce) {
  auto shell = make_shell();
  EXPECT_EQ(describe(run(secret_set(*shell, page.emitter(), "before the freeze"))), "ok null");
  ASSERT_EQ(::kill(keyring_pid(), SIGSTOP), 0);

  ::testing::internal::CaptureStderr();
  auto begun = Clock::now();
  EXPECT_EQ(describe(run(secret_get(*shell, page.emitter()))), "ok \"before the freeze\"");
  auto first = Clock::now() - begun;

  begun = Clock::now();
  EXPECT_EQ(describe(run(secret_set(*shell, page.emitter(), "while frozen"))), "ok null");
  EXPECT_EQ(describe(run(secret_get(*shell, page.emitter()))), "ok \"while frozen\"");
  EXPECT_EQ(describe(run(secret_delete(*shell, page.emitter()))), "ok null");
  EXPECT_EQ(describe(run(secret_get(*shell, page.emitter()))), "ok null");
  auto later = Clock::now() - begun;
  std::string err = ::testing::internal::GetCapturedStderr();
  ::kill(keyring_pid(), SIGCONT);

  EXPECT_GE(first, std::chrono::seconds(10));
  EXPECT_LT(first, std::chrono::seconds(12));
  EXPECT_LT(later, std::chrono::milliseconds(500));
  EXPECT_EQ(page.entries(),
            (std::vector<std::string>{"answer ok null", "event shell://secret-down {}",
                                      "answer ok \"before the freeze\"", "answer ok null",
                                      "answer ok \"while frozen\"", "answer ok null", "answer ok null"}));
  EXPECT_EQ(err, "[larkspin] keychain unavailable: session kept in memory for this run\n");
}

}  // namespace
}  // namespace larkspin::desktop
