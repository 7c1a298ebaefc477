// The secret and update commands as the page invokes them: through the dispatcher, on the task runtime,
// answered on the main thread, over the in-memory keychain.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support.hpp"
#include "commands/dispatch.hpp"
#include "platform/fake/keychain_fake.hpp"

namespace larkspin::desktop {
namespace {

using platform::fake::FakeKeychain;
using platform::fake::ReplyRecord;
using testing::ShellHarness;

constexpr const char* SERVICE = "app.tidewren.desktop";
constexpr const char* ACCOUNT = "session@http://127.0.0.1:4100";

std::string message(const std::string& cmd, const std::string& args = "{}") {
  return R"({"cmd":")" + cmd + R"(","args":)" + args + "}";
}

class PageSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
    h.app.set_command_handler(dispatch_command);
    h.make_main_window();
    h.app.fake_window("main")->view.m_url = "larkspin://localhost/index.html";
  }

  // Posts the message and runs the main thread's tasks until the page has its answer.
  ReplyRecord invoke(const std::string& cmd, const std::string& args = "{}") {
    std::shared_ptr<ReplyRecord> reply = h.app.post_message_later("main", message(cmd, args));
    for (int i = 0; i < 15000 && !reply->resolved && !reply->rejected; ++i) {
      h.app.run_posted_tasks();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return *reply;
  }

  std::string answer(const std::string& cmd, const std::string& args = "{}") {
    ReplyRecord reply = invoke(cmd, args);
    if (reply.resolved) return "resolved " + *reply.resolved;
    if (reply.rejected) return "rejected " + *reply.rejected;
    return "no answer";
  }

  // How many events of this name the page was sent.
  std::size_t events(const std::string& name) {
    std::size_t count = 0;
    for (const std::string& script : h.app.fake_window("main")->view.scripts) {
      if (script.find("\"" + name + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  ShellHarness h;
  testing::ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", nullptr};
};

TEST_F(PageSecrets, TheTokenRoundTripsThroughTheKeychain) {
  EXPECT_EQ(answer("secret_get"), "resolved null");
  EXPECT_EQ(answer("secret_set", R"({"value":"tok\"en"})"), "resolved null");
  EXPECT_EQ((h.keychain->items()[{SERVICE, ACCOUNT}]), "tok\"en");
  EXPECT_EQ(answer("secret_get"), R"(resolved "tok\"en")");
  EXPECT_EQ(answer("secret_delete"), "resolved null");
  EXPECT_EQ(answer("secret_get"), "resolved null");
  EXPECT_EQ(events("shell://secret-down"), 0u);
}

TEST_F(PageSecrets, RefusedValuesAndArgumentsTouchNothing) {
  EXPECT_EQ(answer("secret_set", R"({"value":""})"), "rejected secret: empty");
  EXPECT_EQ(answer("secret_set", R"({"value":")" + std::string(4097, 'x') + R"("})"),
            "rejected secret: too long");
  ReplyRecord missing = invoke("secret_set");
  ReplyRecord wrong_type = invoke("secret_set", R"({"value":7})");
  ASSERT_TRUE(missing.rejected);
  ASSERT_TRUE(wrong_type.rejected);
  EXPECT_NE(missing.rejected->find("`value`"), std::string::npos) << *missing.rejected;
  EXPECT_NE(wrong_type.rejected->find("`value`"), std::string::npos) << *wrong_type.rejected;
  EXPECT_TRUE(h.keychain->calls().empty());
  EXPECT_TRUE(h.shell->secrets->entries.with([](auto& entries) { return entries.empty(); }));
}

TEST_F(PageSecrets, AFailingKeychainIsAnnouncedOnceAndTheCommandsStillAnswer) {
  h.keychain->set_mode(FakeKeychain::Mode::Fail);
  testing::StderrCapture err;
  EXPECT_EQ(answer("secret_set", R"({"value":"kept in memory"})"), "resolved null");
  EXPECT_EQ(events("shell://secret-down"), 1u);
  EXPECT_EQ(answer("secret_get"), R"(resolved "kept in memory")");
  EXPECT_EQ(answer("secret_delete"), "resolved null");
  EXPECT_EQ(answer("secret_get"), "resolved null");
  EXPECT_EQ(events("shell://secret-down"), 1u);
  EXPECT_EQ(err.lines(),
            std::vector<std::string>{"[larkspin] keychain unavailable: session kept in memory for this run"});
  EXPECT_EQ(h.keychain->calls().size(), 1u);
}

TEST_F(PageSecrets, TheUpdateCommandsAnswerThroughTheDispatcher) {
  testing::StderrCapture err;
  // No updater configured here: the check fails at its first step, and there is nothing to install.
  EXPECT_EQ(answer("update_check"), "rejected update: check failed");
  EXPECT_EQ(events("shell://update-error"), 1u);
  EXPECT_EQ(answer("update_apply"), "rejected update: none pending");
  std::vector<std::string> lines = err.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[larkspin] update check failed: endpoint: ", 0), 0u) << lines[0];
}

// The task commands as the runtime's two workers would see them: however many commands wait (behind the
// update lock, on a keychain that does not answer), the next one still answers at once.
class WaitingCommands : public ::testing::Test {
 protected:
  // Two workers, as the shell has, and a keychain that is waited for much longer than any test runs.
  WaitingCommands() : h(2, std::chrono::minutes(10)) {}

  void SetUp() override {
    h.app.set_command_handler(dispatch_command);
    h.make_main_window();
    h.app.fake_window("main")->view.m_url = "larkspin://localhost/index.html";
  }

  std::shared_ptr<ReplyRecord> post(const std::string& cmd, const std::string& args = "{}") {
    return h.app.post_message_later("main", message(cmd, args));
  }

  // Runs the main thread's tasks until the reply has its answer or `limit` has passed.
  std::string answer_within(const std::shared_ptr<ReplyRecord>& reply, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reply->resolved && !reply->rejected && std::chrono::steady_clock::now() < deadline) {
      h.app.run_posted_tasks();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    h.app.run_posted_tasks();
    if (reply->resolved) return "resolved " + *reply->resolved;
    if (reply->rejected) return "rejected " + *reply->rejected;
    return "no answer";
  }

  std::size_t events_named(const std::string& name) {
    std::size_t count = 0;
    for (const std::string& script : h.app.fake_window("main")->view.scripts) {
      if (script.find("\"" + name + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  bool still_waiting(const std::shared_ptr<ReplyRecord>& reply) {
    h.app.run_posted_tasks();
    return !reply->resolved && !reply->rejected;
  }

  ShellHarness h;
  testing::ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", nullptr};
};

TEST_F(WaitingCommands, TwoUpdateTasksBehindTheUpdateLockHoldUpNoSecretCommand) {
  testing::StderrCapture err;
  // A long install holds the lock; a check and another install wait behind it.
  h.shell->update_lock.lock();
  auto check = post("update_check");
  auto apply = post("update_apply");
  h.keychain->put_item(SERVICE, ACCOUNT, "the token");
  EXPECT_EQ(answer_within(post("secret_get"), std::chrono::seconds(30)), R"(resolved "the token")");
  EXPECT_EQ(answer_within(post("secret_set", R"({"value":"new"})"), std::chrono::seconds(30)),
            "resolved null");
  EXPECT_TRUE(still_waiting(check));
  EXPECT_TRUE(still_waiting(apply));

  h.shell->update_lock.unlock();
  EXPECT_EQ(answer_within(check, std::chrono::seconds(30)), "rejected update: check failed");
  EXPECT_EQ(answer_within(apply, std::chrono::seconds(30)), "rejected update: none pending");
  (void)err.lines();
}

TEST_F(WaitingCommands, TwoSecretCommandsOnAHungKeychainHoldUpNoOtherCommand) {
  h.keychain->set_mode(FakeKeychain::Mode::Block);
  auto first = post("secret_get");
  auto second = post("secret_set", R"({"value":"later"})");
  testing::StderrCapture err;
  EXPECT_EQ(answer_within(post("update_check"), std::chrono::seconds(30)), "rejected update: check failed");
  EXPECT_TRUE(still_waiting(first));
  EXPECT_TRUE(still_waiting(second));

  // The keychain answers at last: both commands answer from it, and the store never switched to memory.
  h.keychain->unblock();
  EXPECT_EQ(answer_within(first, std::chrono::seconds(30)).rfind("resolved ", 0), 0u);
  EXPECT_EQ(answer_within(second, std::chrono::seconds(30)), "resolved null");
  EXPECT_EQ((h.keychain->items()[{SERVICE, ACCOUNT}]), "later");
  EXPECT_EQ(events_named("shell://secret-down"), 0u);
  (void)err.lines();
}

}  // namespace
}  // namespace larkspin::desktop
