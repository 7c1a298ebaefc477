// The keychain store and the secret commands over the in-memory keychain: a keychain that answers, fails,
// breaks off or stops answering, with the store's time-out cut short.
#include "secrets/secret_store.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../page_timeline.hpp"
#include "platform/fake/keychain_fake.hpp"
#include "secrets/secret_commands.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {
namespace {

using platform::fake::FakeKeychain;
using testing::describe;
using testing::PageTimeline;
using testing::split_lines;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* SERVICE = "app.tidewren.desktop";
constexpr const char* ACCOUNT = "session@http://127.0.0.1:4100";
// Compared as the whole of the captured output, so a second notice or an added failure reason
// would break the match.
constexpr const char* DOWN_LINE = "[larkspin] keychain unavailable: session kept in memory for this run";

class SecretStoreTest : public ::testing::Test {
 protected:
  // The test and the store share one fake keychain, which lets a test change its mode after the
  // store is built. `keychain` must stay declared before `shell`, because the initializer of
  // `shell` reads it. The 300 ms default keeps tests with a hung keychain short.
  explicit SecretStoreTest(milliseconds timeout = milliseconds(300))
      : keychain(std::make_shared<FakeKeychain>()),
        shell(core::parse_server_address(std::string_view("http://127.0.0.1:4100")), ACCOUNT, Clock::now(),
              std::make_shared<SecretStore>(keychain, SERVICE, timeout)) {}

  // Frees threads still stuck in a blocked keychain call. The body runs before the members are
  // destroyed, so the fake is still there to be unblocked.
  ~SecretStoreTest() override { keychain->unblock(); }

  // Runs one command and records its answer after whatever it emitted.
  CommandAnswer get() { return record(secret_get(shell, page.emitter())); }
  CommandAnswer set(const std::string& value) { return record(secret_set(shell, page.emitter(), value)); }
  CommandAnswer remove() { return record(secret_delete(shell, page.emitter())); }

  // The command has already run when this is entered, since it is evaluated as the argument. Its
  // events are therefore in `page` before the answer is added, and the entries show whether a
  // notice came ahead of the answer.
  CommandAnswer record(CommandAnswer answer) {
    page.add("answer " + describe(answer));
    return answer;
  }

  std::shared_ptr<FakeKeychain> keychain;
  Shell shell;
  PageTimeline page;
};

TEST_F(SecretStoreTest, AWorkingKeychainKeepsTheSecretAndTheMapOnlyMirrorsIt) {
  EXPECT_EQ(describe(get()), "ok null");
  EXPECT_EQ(describe(set("token-1")), "ok null");
  EXPECT_EQ((keychain->items()[{SERVICE, ACCOUNT}]), "token-1");
  EXPECT_EQ(describe(get()), "ok \"token-1\"");
  EXPECT_EQ(describe(remove()), "ok null");
  EXPECT_TRUE(keychain->items().empty());
  EXPECT_EQ(describe(get()), "ok null");
  EXPECT_EQ(describe(remove()), "ok null");  // nothing stored: still fine, and no failure

  // Six commands, six keychain calls: even the get straight after a set goes to the keychain
  // rather than being answered from the map.
  EXPECT_EQ(keychain->calls(),
            (std::vector<std::string>{"get " + std::string(ACCOUNT), "set " + std::string(ACCOUNT),
                                      "get " + std::string(ACCOUNT), "remove " + std::string(ACCOUNT),
                                      "get " + std::string(ACCOUNT), "remove " + std::string(ACCOUNT)}));
  EXPECT_FALSE(shell.secrets->degraded.load());
  EXPECT_FALSE(shell.secrets->down_notified.load());
  // `rfind` at position 0 is a starts-with check. An entry beginning with "event" would mean that
  // a working keychain caused a notice.
  for (const std::string& entry : page.entries()) EXPECT_EQ(entry.rfind("answer", 0), 0u) << entry;
}

TEST_F(SecretStoreTest, AnItemAlreadyInTheKeychainIsReadButNotCopiedIntoTheMap) {
  keychain->put_item(SERVICE, ACCOUNT, "from-an-earlier-run");
  // An item of the same service under another account; the get below must not pick it up.
  keychain->put_item(SERVICE, "session@https://other.example", "someone-else");
  EXPECT_EQ(describe(get()), "ok \"from-an-earlier-run\"");
  EXPECT_TRUE(shell.secrets->entries.with([](auto& entries) { return entries.empty(); }));

  // After the switch, a value that only ever came from the keychain is not there any more.
  keychain->set_mode(FakeKeychain::Mode::Fail);
  // The failing get falls back to the map, which no set has filled, so the answer is null although
  // the item was readable a moment ago.
  EXPECT_EQ(describe(get()), "ok null");
  EXPECT_TRUE(shell.secrets->degraded.load());
}

TEST_F(SecretStoreTest, TheLengthRuleCountsUtf8BytesAndARefusedValueTouchesNothing) {
  std::string two_byte_char = "\xC3\xA9";  // é
  struct Case {
    std::string name;
    std::string value;
    std::string answer;
  };
  // The accepted range is 1 to 4096 bytes, with cases on both sides of each end.
  std::vector<Case> cases = {
      {"empty", "", "error secret: empty"},
      {"one byte", "x", "ok null"},
      {"4096 bytes", std::string(4096, 'a'), "ok null"},
      {"4097 bytes", std::string(4097, 'a'), "error secret: too long"},
  };
  // 2048 characters of two bytes make exactly 4096 bytes and pass; one more makes 4098 and is
  // refused. A rule that counted characters would see 2049 and let it through.
  std::string multi_4096, multi_4098;
  for (int i = 0; i < 2048; ++i) multi_4096 += two_byte_char;
  multi_4098 = multi_4096 + two_byte_char;
  cases.push_back({"2048 two-byte characters", multi_4096, "ok null"});
  cases.push_back({"2049 two-byte characters", multi_4098, "error secret: too long"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and keychain, so each is measured against the state the previous
    // one left: an accepted value adds one call, a refused one adds none and leaves the stored
    // item alone.
    std::size_t calls_before = keychain->calls().size();
    auto previous = keychain->items();
    EXPECT_EQ(describe(set(c.value)), c.answer);
    if (c.answer == "ok null") {
      EXPECT_EQ(keychain->calls().size(), calls_before + 1);
      EXPECT_EQ((keychain->items()[{SERVICE, ACCOUNT}]), c.value);
    } else {
      EXPECT_EQ(keychain->calls().size(), calls_before);
      EXPECT_EQ(keychain->items(), previous);
    }
  }
  // A refused value after the switch leaves the map as it was.
  keychain->set_mode(FakeKeychain::Mode::Fail);
  // This set fails in the keychain and switches the store, so "kept" lives in the map. The two
  // refused values must not replace or clear it before the last get.
  EXPECT_EQ(describe(set("kept")), "ok null");
  EXPECT_EQ(describe(set("")), "error secret: empty");
  EXPECT_EQ(describe(set(std::string(4097, 'b'))), "error secret: too long");
  EXPECT_EQ(describe(get()), "ok \"kept\"");
}

// A keychain that fails and one whose call breaks off both switch the store on the first call.
TEST_F(SecretStoreTest, TheFirstFailureSwitchesToTheMapAndIsAnnouncedOnceBeforeTheAnswer) {
  // The switch lasts for the life of a store, so each mode needs a new keychain, store and shell.
  // The fixture's own `shell` keeps the earlier keychain and is not used here.
  for (FakeKeychain::Mode mode : {FakeKeychain::Mode::Fail, FakeKeychain::Mode::Throw}) {
    SCOPED_TRACE(mode == FakeKeychain::Mode::Fail ? "fails" : "breaks off");
    keychain = std::make_shared<FakeKeychain>();
    Shell local(core::parse_server_address(std::string_view("http://127.0.0.1:4100")), ACCOUNT, Clock::now(),
                std::make_shared<SecretStore>(keychain, SERVICE, milliseconds(300)));
    PageTimeline log;
    // Logs answers beside the events, as the fixture's `record` does, but into this round's own
    // timeline.
    auto run = [&](CommandAnswer answer) { log.add("answer " + describe(answer)); };
    // Succeeds and is not logged, so the timeline begins with the failure. It accounts for the
    // first of the two keychain calls counted below.
    EXPECT_EQ(describe(secret_set(local, log.emitter(), "token-1")), "ok null");  // keychain works still
    // The failure reason deliberately contains the secret and the account, so copying it into the
    // log line would fail the comparison with DOWN_LINE.
    keychain->failure_text = "secret reason token-1 " + std::string(ACCOUNT);
    keychain->set_mode(mode);

    ::testing::internal::CaptureStderr();
    // The failing call: token-2 goes to the map, the notice is emitted, and the command still
    // answers ok. The get then finds token-2, the delete removes it, and the last get answers
    // null.
    run(secret_set(local, log.emitter(), "token-2"));
    run(secret_get(local, log.emitter()));
    run(secret_delete(local, log.emitter()));
    run(secret_get(local, log.emitter()));
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{"event shell://secret-down {}", "answer ok null",
                                        "answer ok \"token-2\"", "answer ok null", "answer ok null"}));
    // Only the call that failed reached the keychain; the one log line holds nothing of the secret, the
    // account or the reason.
    EXPECT_EQ(keychain->calls().size(), 2u);
    EXPECT_EQ(split_lines(err), std::vector<std::string>{DOWN_LINE});
  }
}

TEST_F(SecretStoreTest, ANullKeychainIsOneThatFails) {
  Shell local(core::parse_server_address(std::string_view("http://127.0.0.1:4100")), ACCOUNT, Clock::now(),
              std::make_shared<SecretStore>(nullptr, SERVICE, milliseconds(300)));
  PageTimeline log;
  ::testing::internal::CaptureStderr();
  // With no keychain at all, the first get already switches the store. It answers null because the
  // map is empty, and the set and get that follow work from the map.
  EXPECT_EQ(describe(secret_get(local, log.emitter())), "ok null");
  EXPECT_EQ(describe(secret_set(local, log.emitter(), "v")), "ok null");
  EXPECT_EQ(describe(secret_get(local, log.emitter())), "ok \"v\"");
  ::testing::internal::GetCapturedStderr();
  // The answers are not added to this log, so one entry means one notice across the three
  // commands.
  EXPECT_EQ(log.entries(), std::vector<std::string>{"event shell://secret-down {}"});
}

TEST_F(SecretStoreTest, AValueSetWhileTheKeychainWorksIsAnsweredAfterALaterSwitch) {
  EXPECT_EQ(describe(set("before")), "ok null");
  keychain->set_mode(FakeKeychain::Mode::Fail);
  ::testing::internal::CaptureStderr();
  // The earlier set also wrote to the map, so when this get fails in the keychain, the fallback
  // still has the value.
  EXPECT_EQ(describe(get()), "ok \"before\"");
  ::testing::internal::GetCapturedStderr();
  // A delete while degraded forgets it from the map.
  EXPECT_EQ(describe(remove()), "ok null");
  EXPECT_EQ(describe(get()), "ok null");
}

TEST_F(SecretStoreTest, AKeychainThatNeverAnswersCostsOneTimeOutThenTheMapAnswersAtOnce) {
  keychain->set_mode(FakeKeychain::Mode::Block);
  ::testing::internal::CaptureStderr();
  auto begun = Clock::now();
  EXPECT_EQ(describe(set("while-hung")), "ok null");
  auto first = Clock::now() - begun;
  // The first command has to wait out the full 300 ms before it gives up on the keychain.
  EXPECT_GE(first, milliseconds(300));

  begun = Clock::now();
  EXPECT_EQ(describe(get()), "ok \"while-hung\"");
  EXPECT_EQ(describe(set("later")), "ok null");
  EXPECT_EQ(describe(get()), "ok \"later\"");
  EXPECT_EQ(describe(remove()), "ok null");
  auto later = Clock::now() - begun;
  std::string err = ::testing::internal::GetCapturedStderr();

  // Four commands together take less than a single 300 ms time-out, so none of them can have
  // waited for the keychain again.
  EXPECT_LT(later, milliseconds(250));
  EXPECT_EQ(page.entries(), (std::vector<std::string>{"event shell://secret-down {}", "answer ok null",
                                                      "answer ok \"while-hung\"", "answer ok null",
                                                      "answer ok \"later\"", "answer ok null"}));
  EXPECT_EQ(split_lines(err), std::vector<std::string>{DOWN_LINE});
  // The worker is still stuck in its call, left behind; nothing else reached the keychain.
  EXPECT_EQ(keychain->blocked_now(), 1u);
  // The one call is the first set; the four commands after it were answered without the keychain.
  EXPECT_EQ(keychain->calls().size(), 1u);

  // When the stuck call finally returns, its answer goes nowhere and the store stays in memory.
  keychain->unblock();
  // Gives the stuck call up to half a second (100 rounds of 5 ms) to come back, so the checks
  // below run after its late return.
  for (int i = 0; i < 100 && keychain->blocked_now() > 0; ++i) std::this_thread::sleep_for(milliseconds(5));
  // Null because the last command deleted the map's value; the unchanged call count shows the get
  // did not turn back to the keychain, although it would answer now.
  EXPECT_EQ(describe(get()), "ok null");
  EXPECT_EQ(keychain->calls().size(), 1u);
}

TEST_F(SecretStoreTest, ConcurrentCommandsOnAHungKeychainEachWaitOnceAndTheNoticeComesOnce) {
  keychain->set_mode(FakeKeychain::Mode::Block);
  ::testing::internal::CaptureStderr();
  std::vector<std::future<CommandAnswer>> running;
  for (int i = 0; i < 4; ++i) {
    // `std::launch::async` matters: under the default policy the calls may be deferred until
    // `get()` and run one after another, so the first would switch the store and the rest would
    // never reach the keychain. `i` is copied because the loop changes it.
    running.push_back(std::async(std::launch::async, [this, i] {
      return i % 2 == 0 ? secret_set(shell, page.emitter(), "v" + std::to_string(i))
                        : secret_get(shell, page.emitter());
    }));
  }
  // Each command still succeeds after its time-out, the sets (0 and 2) as well as the gets (1 and
  // 3).
  for (auto& answer : running) EXPECT_TRUE(answer.get().ok());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(page.entries(), std::vector<std::string>{"event shell://secret-down {}"});
  EXPECT_EQ(split_lines(err), std::vector<std::string>{DOWN_LINE});
  // All four were inside the keychain before the first time-out switched the store, so four calls
  // run into the time-out, yet one event and one log line come out.
  EXPECT_EQ(keychain->calls().size(), 4u);
}

TEST_F(SecretStoreTest, TheNoticeWaitsForTheSwitch) {
  // Called directly while the store is not degraded: it must neither emit the event nor mark the
  // notice as given.
  notify_keychain_down(shell, page.emitter());
  EXPECT_FALSE(shell.secrets->down_notified.load());
  EXPECT_TRUE(page.entries().empty());
}

// Every keychain call happens on a fresh thread named "blocking-call", never on the caller's.
class ThreadRecordingKeychain final : public platform::Keychain {
 public:
  platform::KeychainAnswer get(const std::string&, const std::string&) override {
    note();
    // Answers "no such item" rather than a failure, so the get below yields an empty result
    // without switching the store.
    return platform::KeychainAnswer::no_such_item();
  }
  platform::KeychainAnswer set(const std::string&, const std::string&, const std::string&) override {
    note();
    return platform::KeychainAnswer::ok();
  }
  platform::KeychainAnswer remove(const std::string&, const std::string&) override {
    note();
    return platform::KeychainAnswer::ok();
  }

  // Guards `threads`, since `note` runs on a different thread for each call. The test reads the
  // list without it, after the blocking calls have returned.
  std::mutex mutex;
  std::vector<std::pair<std::string, pid_t>> threads;  // name and kernel thread id

 private:
  // Runs inside the keychain call itself, so the name and id it records are those of the thread
  // the store made the call on.
  void note() {
    // 16 bytes is the Linux limit for a thread name with its terminator; "blocking-call" needs 14.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> guard(mutex);
    threads.emplace_back(name, static_cast<pid_t>(::syscall(SYS_gettid)));
  }
};

TEST(SecretStoreThreads, EachCallRunsOnAFreshThreadNamedBlockingCall) {
  auto keychain = std::make_shared<ThreadRecordingKeychain>();
  // A generous time-out, so that a slow machine does not turn a plain call into a switch to the
  // map, after which later calls would not reach the keychain.
  SecretStore store(keychain, SERVICE, milliseconds(2000));
  EXPECT_EQ(secret_get_blocking(store, ACCOUNT), std::nullopt);
  EXPECT_EQ(secret_set_blocking(store, ACCOUNT, "v").failure(), std::nullopt);
  secret_delete_blocking(store, ACCOUNT);
  // An ASSERT, because the indexing below needs three entries.
  ASSERT_EQ(keychain->threads.size(), 3u);
  for (const auto& [name, id] : keychain->threads) {
    EXPECT_EQ(name, "blocking-call");
    // The id compared against is that of the test's own thread, which called the store.
    EXPECT_NE(id, static_cast<pid_t>(::syscall(SYS_gettid)));
  }
  // Neighbouring calls are compared, which shows that a thread is not kept for the next call.
  EXPECT_NE(keychain->threads[0].second, keychain->threads[1].second);
  EXPECT_NE(keychain->threads[1].second, keychain->threads[2].second);
  EXPECT_FALSE(store.degraded.load());
}

TEST(SecretStoreNames, BlockingCallErrorsPrintTheirNames) {
  EXPECT_EQ(blocking_call_error_fmt(BlockingCallError::TimedOut), "TimedOut");
  EXPECT_EQ(blocking_call_error_fmt(BlockingCallError::Panicked), "Panicked");
  EXPECT_EQ(blocking_call_error_fmt(BlockingCallError::Unavailable), "Unavailable");
}

}  // namespace
}  // namespace larkspin::desktop
