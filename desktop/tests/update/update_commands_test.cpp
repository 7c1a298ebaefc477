// The update check, the install command and the background task, with the real updater against a loopback
// HTTPS update server whose certificate authority is made for the test.
#include "self_update/update_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../page_timeline.hpp"
#include "../support.hpp"
#include "commands/dispatch.hpp"
#include "commands/test_hooks.hpp"
#include "larkspin/core/crash_files.hpp"
#include "update/updater.hpp"
#include "update_support.hpp"

namespace larkspin::desktop {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using testing::PageTimeline;
using testing::split_lines;
using update::testing::ArchiveEntry;
using update::testing::clear_proxy_environment;
using update::testing::machine;
using update::testing::TestServer;
namespace signing = update::signing;

// Drives run_update_check, update_apply and start_background_updates against a loopback server and
// records what they do in one timeline: page events, restarts and, in some tests, builder calls
// and sleeps. A test publishes a signed manifest and runs a check, which leaves the found release
// in shell.pending_update; an install then takes it from there. The fixture's builder hook gives
// the updater the test's own certificate, application directory and restart. The last two tests do
// without the fixture: one destroys the shell under a waiting background task, the other resolves
// endpoint and key from settings and environment.
constexpr const char* RUNNING = "0.1.33";

// Every test gets its own server, signing key, application directory and shell, with RUNNING as
// the installed version. shell.updates already points at the server, so publish() followed by
// check() is enough to find a release.
class UpdateCommands : public ::testing::Test {
 protected:
  // The updater's requests must reach the loopback server directly, not through a proxy named in
  // the environment.
  static void SetUpTestSuite() { clear_proxy_environment(); }

  UpdateCommands()
      : shell(core::parse_server_address(std::string_view("http://127.0.0.1:4100")),
              "session@http://127.0.0.1:4100", std::chrono::steady_clock::now(),
              std::make_shared<SecretStore>(nullptr, "app.tidewren.desktop")) {}

  void SetUp() override {
    ASSERT_TRUE(server.running()) << "the test server did not start";
    // QUITTING is shared by the whole process and an install sets it, so it is cleared before and
    // after each test; otherwise one test's install would show up in the next.
    QUITTING.store(false);
    app_dir = temp / "app";
    update::testing::write_text(app_dir + "/tidewren", "old executable", 0755);
    marker_dir = temp / "crash";
    std::filesystem::create_directories(marker_dir);
    shell.marker_dir.set(marker_dir);
    update::testing::write_text(marker_path(), "marker of this run");

    archive = update::testing::make_archive({ArchiveEntry::file("tidewren", "new executable", 0755),
                                             ArchiveEntry::file("data/new.txt", "new data")});
    put_archive("/releases/tidewren-0.1.34.tar.gz", archive);

    shell.updates.endpoint = update::endpoint_for_host("127.0.0.1:" + std::to_string(server.port()));
    shell.updates.pubkey = signing::public_key_base64(key);
    // Called for each check, so on_builder can be changed between checks and takes effect at the
    // next. The lambda holds a bare pointer to the fixture, which must outlive any check.
    shell.updates.builder = [this] {
      on_builder();
      update::UpdaterBuilder builder(update::UpdaterSettings{RUNNING, {}, "", true, std::nullopt});
      builder.ca_file_for_testing(server.ca_file());
      builder.app_dir_for_testing(app_dir, "tidewren");
      builder.restart_for_testing([this](const std::string& executable, const std::vector<std::string>&) {
        // Notes the state at the very moment of the restart, since QUITTING is put back once the
        // restart has failed.
        timeline.add("restart " + executable + " quitting=" + (QUITTING.load() ? "true" : "false") +
                     " marker=" + (std::filesystem::exists(marker_path()) ? "present" : "gone"));
        return update::Error{update::ErrorKind::Restart, "The application could not be restarted: observed",
                             "Restart(observed)"};
      });
      return builder;
    };
  }

  void TearDown() override { QUITTING.store(false); }

  std::string marker_path() const { return marker_dir + "/" + std::string(core::MARKER_FILE_NAME); }
  // Has to equal what the endpoint's {{target}}-{{arch}} expands to, for example
  // /larkspin/latest/linux-x86_64.json.
  std::string manifest_path() const { return "/larkspin/latest/linux-" + machine() + ".json"; }

  void put_archive(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    server.put(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Publishes `version` with an archive at `archive_path`, signed by `signer` for `signed_version`.
  void publish(const std::string& version, std::optional<std::string_view> signed_version,
               const signing::SecretKey* signer = nullptr,
               const std::string& archive_path = "/releases/tidewren-0.1.34.tar.gz") {
    // The signature covers the fixture's archive, whatever archive_path names or the server holds
    // there. Tests use that to offer a missing file or a different one under a valid manifest.
    std::string signature = update::testing::sign_release(signer ? *signer : key, archive, signed_version);
    server.put(manifest_path(), "{\"version\":\"" + version + "\",\"url\":\"" + server.origin() +
                                    archive_path + "\",\"signature\":\"" + signature + "\"}");
  }

  CommandAnswer check() { return run_update_check(shell, timeline.emitter()); }

  std::optional<std::string> pending_version() {
    return shell.pending_update.with([](std::optional<PendingUpdate>& p) {
      return p ? std::optional<std::string>(p->version()) : std::nullopt;
    });
  }

  // Called by the updater's builder, inside the update lock.
  std::function<void()> on_builder = [] {};

  update::testing::TempDir temp;
  TestServer server;
  // SetUp gives its public half to the shell, and publish() signs with it unless told otherwise.
  signing::SecretKey key = signing::generate_key();
  std::vector<std::uint8_t> archive;
  std::string app_dir;
  std::string marker_dir;
  // Declared after the server, key and directories, so it is destroyed before them.
  Shell shell;
  PageTimeline timeline;
};

TEST_F(UpdateCommands, ANewerReleaseIsAnnouncedKeptAndAnswered) {
  publish("0.1.34", "0.1.34");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(describe(check()), "ok \"0.1.34\"");
  EXPECT_EQ(split_lines(::testing::internal::GetCapturedStderr()),
            std::vector<std::string>{"[larkspin] update available: 0.1.34"});
  EXPECT_EQ(timeline.entries(), std::vector<std::string>{"event shell://update {\"version\":\"0.1.34\"}"});
  EXPECT_EQ(pending_version(), "0.1.34");

  // A later find replaces it.
  publish("0.2.0-beta.1", "0.2.0-beta.1");
  ::testing::internal::CaptureStderr();
  // A pre-release of a higher version still counts as newer: 0.2 outranks 0.1 before the beta
  // suffix is looked at.
  EXPECT_EQ(describe(check()), "ok \"0.2.0-beta.1\"");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pending_version(), "0.2.0-beta.1");
}

TEST_F(UpdateCommands, AnEqualOrOlderReleaseIsNoUpdate) {
  // Each is correctly signed for itself, so it is the comparison with 0.1.33 that turns it down.
  // 0.1.33-rc.1 comes before 0.1.33, and build metadata as in +build.7 has no weight, which makes
  // that one equal.
  for (const char* version : {"0.1.33", "0.1.32", "0.1.33-rc.1", "0.1.33+build.7", "0.0.99"}) {
    SCOPED_TRACE(version);
    publish(version, version);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(describe(check()), "ok null");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_TRUE(timeline.entries().empty());
  EXPECT_EQ(pending_version(), std::nullopt);
}

TEST_F(UpdateCommands, NothingNewerAnswersTheReleaseStillPendingWithoutAnEvent) {
  publish("0.1.34", "0.1.34");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(describe(check()), "ok \"0.1.34\"");
  publish("0.1.33", "0.1.33");
  // The server now offers just the running version, so this answer comes from the release kept by
  // the first check.
  EXPECT_EQ(describe(check()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(timeline.entries().size(), 1u);
  EXPECT_EQ(pending_version(), "0.1.34");
}

// Each failure: what the log says, which report the page gets (none for a transport failure), and the
// answer; the release found before stays pending.
TEST_F(UpdateCommands, AFailedCheckIsLoggedReportedByKindAndLeavesThePendingRelease) {
  // Gives every case below a pending release that its failure must not disturb.
  publish("0.1.34", "0.1.34");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(describe(check()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();
  signing::SecretKey other = signing::generate_key();

  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string log_prefix;
    std::optional<std::string> report;  // the update-error payload, if any
  };
  // Some cases overwrite these in the shell, so the loop puts them back before each one.
  std::string good_endpoint = shell.updates.endpoint;
  std::string good_key = shell.updates.pubkey;
  // Order matters, because what a case does to the server stays. Once the 404 case has deleted the
  // manifest, the cases after it fail before one could be read; a new case placed there that needs
  // a manifest must publish it first.
  std::vector<Case> cases = {
      {"signed with another key", [&] { publish("0.1.35", "0.1.35", &other); },
       "[larkspin] update check failed: The release signature was refused",
       R"({"detail":"","kind":"Signature","stage":"check"})"},
      {"signed for another version", [&] { publish("0.1.35", "0.1.36"); },
       "[larkspin] update check failed: The release signature was refused",
       R"({"detail":"","kind":"Signature","stage":"check"})"},
      {"signature names no version", [&] { publish("0.1.35", std::nullopt); },
       "[larkspin] update check failed: The release signature was refused",
       R"({"detail":"","kind":"Signature","stage":"check"})"},
      {"no manifest (404)", [&] { std::filesystem::remove(server.root() + manifest_path()); },
       "[larkspin] update check failed: `Release request failed with status: 404 Not Found`",
       R"({"detail":"404","kind":"Network","stage":"check"})"},
      {"no server (transport)",
       [&] {
         shell.updates.endpoint =
             update::endpoint_for_host("127.0.0.1:" + std::to_string(update::testing::closed_port()));
       },
       "[larkspin] update check failed: Release request failed: ", std::nullopt},
      {"endpoint not a URL", [&] { shell.updates.endpoint = "not a url"; },
       "[larkspin] update check failed: endpoint: ", R"({"detail":"","kind":"Setup","stage":"check"})"},
      {"endpoint plain http off this machine",
       [&] { shell.updates.endpoint = "http://updates.example/larkspin/latest/{{target}}-{{arch}}.json"; },
       "[larkspin] update check failed: endpoints: ", R"({"detail":"","kind":"Setup","stage":"check"})"},
      {"public key unusable", [&] { shell.updates.pubkey = "bm90IGEga2V5"; },
       "[larkspin] update check failed: build: ", R"({"detail":"","kind":"Setup","stage":"check"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.updates.endpoint = good_endpoint;
    shell.updates.pubkey = good_key;
    c.arrange();
    // The timeline keeps growing through all cases; entries past this count belong to the current
    // one.
    std::size_t events_before = timeline.entries().size();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(describe(check()), "error update: check failed");
    std::vector<std::string> log = split_lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(log.size(), 1u);
    // rfind at position 0 is a starts-with test. A prefix is enough because what follows may
    // differ, such as the wording of a transport error.
    EXPECT_EQ(log[0].rfind(c.log_prefix, 0), 0u) << log[0];
    std::vector<std::string> events = timeline.entries();
    std::vector<std::string> added(events.begin() + static_cast<std::ptrdiff_t>(events_before), events.end());
    if (c.report) {
      EXPECT_EQ(added, std::vector<std::string>{"event shell://update-error " + *c.report});
    } else {
      EXPECT_TRUE(added.empty());
    }
    EXPECT_EQ(pending_version(), "0.1.34");
  }
}

TEST_F(UpdateCommands, TwoChecksAtOnceRunOneAfterTheOther) {
  publish("0.1.34", "0.1.34");
  std::atomic<int> builders{0};
  std::promise<void> first_began;
  on_builder = [&] {
    timeline.add("check begins");
    // The first check holds on, so the second, started once the first has begun, arrives while it runs.
    if (builders.fetch_add(1) == 0) {
      // Setting a promise twice throws, so this sits inside the branch that the first check alone
      // takes.
      first_began.set_value();
      std::this_thread::sleep_for(300ms);
    }
  };
  ::testing::internal::CaptureStderr();
  auto first = std::async(std::launch::async, [&] { return check(); });
  // Makes sure the first check is in the builder, and so inside the update lock, before the second
  // is started. The minute is an upper bound, not a delay.
  ASSERT_EQ(first_began.get_future().wait_for(60s), std::future_status::ready);
  auto second = std::async(std::launch::async, [&] { return check(); });
  EXPECT_EQ(describe(first.get()), "ok \"0.1.34\"");
  EXPECT_EQ(describe(second.get()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();
  // Were the checks to overlap, both "check begins" entries would come before the first event. The
  // second check finds the same release and announces it again.
  EXPECT_EQ(timeline.entries(),
            (std::vector<std::string>{"check begins", "event shell://update {\"version\":\"0.1.34\"}",
                                      "check begins", "event shell://update {\"version\":\"0.1.34\"}"}));
}

TEST_F(UpdateCommands, InstallingWithNothingPendingAnswersNonePending) {
  EXPECT_EQ(describe(update_apply(shell, timeline.emitter(), {})), "error update: none pending");
  EXPECT_FALSE(QUITTING.load());
  EXPECT_TRUE(std::filesystem::exists(marker_path()));
  EXPECT_EQ(update::testing::read_text(app_dir + "/tidewren"), "old executable");
}

TEST_F(UpdateCommands, ADownloadAnswered404KeepsTheAppRunningWithItsMarker) {
  publish("0.1.34", "0.1.34", nullptr, "/releases/missing.tar.gz");
  ::testing::internal::CaptureStderr();
  // The check succeeds because it does not fetch the archive; that the file is missing shows up at
  // the install.
  ASSERT_EQ(describe(check()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(describe(update_apply(shell, timeline.emitter(), {})),
            "error update: `Download request failed with status: 404 Not Found`");
  EXPECT_FALSE(QUITTING.load());
  // The marker is still there, unlike after a refused archive: a failed download ends the install
  // before the marker is removed.
  EXPECT_TRUE(std::filesystem::exists(marker_path()));
  EXPECT_EQ(update::testing::read_text(app_dir + "/tidewren"), "old executable");
  // The release is dropped with the failure, until a check finds it again.
  EXPECT_EQ(pending_version(), std::nullopt);
  EXPECT_EQ(describe(update_apply(shell, timeline.emitter(), {})), "error update: none pending");

  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The second install attempt sent nothing, so the last request is still the first attempt's
  // download.
  EXPECT_EQ(requests.back().path, "/releases/missing.tar.gz");
  EXPECT_EQ(requests.back().accept, "application/octet-stream");
}

TEST_F(UpdateCommands, AFailedInstallLeavesTheOldApplicationRunning) {
  publish("0.1.34", "0.1.34");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(describe(check()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();
  // The archive on the server is not the one that was signed.
  put_archive("/releases/tidewren-0.1.34.tar.gz",
              update::testing::make_archive({ArchiveEntry::file("tidewren", "tampered executable", 0755)}));

  bool restarted = false;
  // The manifest still carries the signature of the original archive, so the replaced one
  // downloads without an error and is then refused, before the old executable is touched.
  CommandAnswer answer = update_apply(shell, timeline.emitter(), [&] { restarted = true; });
  EXPECT_EQ(describe(answer),
            "error update: The release archive was refused: the file does not match its signature");
  EXPECT_FALSE(restarted);
  EXPECT_FALSE(QUITTING.load());
  EXPECT_EQ(update::testing::read_text(app_dir + "/tidewren"), "old executable");
  EXPECT_EQ(pending_version(), std::nullopt);
  // The run marker went with the start of the install; the heartbeat writes it again at its next beat.
  EXPECT_FALSE(std::filesystem::exists(marker_path()));

  // Found again, the right archive installs.
  put_archive("/releases/tidewren-0.1.34.tar.gz", archive);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(describe(check()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();
  update_apply(shell, timeline.emitter(), [&] { restarted = true; });
  EXPECT_TRUE(restarted);
}

TEST_F(UpdateCommands, AnInstallReplacesTheApplicationMarksTheRunCleanAndRestarts) {
  publish("0.1.34", "0.1.34");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(describe(check()), "ok \"0.1.34\"");
  ::testing::internal::GetCapturedStderr();

  // Without a restart of its own the updater re-executes the installed executable (observed here).
  CommandAnswer answer = update_apply(shell, timeline.emitter(), {});
  // The entry holds the state when the restart was called: quitting already set and the marker
  // already gone, so both steps must come before it. QUITTING read after the answer is false
  // again.
  EXPECT_EQ(timeline.entries().back(), "restart " + app_dir + "/tidewren quitting=true marker=gone");
  EXPECT_EQ(update::testing::read_text(app_dir + "/tidewren"), "new executable");
  EXPECT_EQ(update::testing::read_text(app_dir + "/data/new.txt"), "new data");
  // The observed restart came back, which a real one never does: the failure is answered and the run
  // goes on.
  EXPECT_EQ(describe(answer), "error update: The application could not be restarted: observed");
  EXPECT_FALSE(QUITTING.load());
}

TEST_F(UpdateCommands, AnInstallStartedDuringACheckWaitsForItAndInstallsWhatItFound) {
  publish("0.1.34", "0.1.34");
  std::promise<void> check_began;
  on_builder = [&] {
    timeline.add("check begins");
    check_began.set_value();
    std::this_thread::sleep_for(300ms);
  };
  ::testing::internal::CaptureStderr();
  auto checking = std::async(std::launch::async, [&] { return check(); });
  // The install starts once the check is under way, however long the check's thread took to get there.
  ASSERT_EQ(check_began.get_future().wait_for(60s), std::future_status::ready);
  // The check is still held in the builder and nothing is pending yet, so an install that did not
  // wait would answer "none pending" and never restart.
  auto installing = std::async(std::launch::async, [&] {
    return update_apply(shell, timeline.emitter(), [&] {
      timeline.add(std::string("restart quitting=") + (QUITTING.load() ? "true" : "false"));
    });
  });
  EXPECT_EQ(describe(checking.get()), "ok \"0.1.34\"");
  installing.get();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(timeline.entries(),
            (std::vector<std::string>{"check begins", "event shell://update {\"version\":\"0.1.34\"}",
                                      "restart quitting=true"}));
  EXPECT_EQ(update::testing::read_text(app_dir + "/tidewren"), "new executable");
}

// The background task: the first check after the first wait, each later wait only once a check has ended.
TEST_F(UpdateCommands, TheBackgroundTaskWaitsTenSecondsThenSixHoursAfterEachCheck) {
  publish("0.1.34", "0.1.34");
  on_builder = [&] { timeline.add("check begins"); };
  // Shared with the task's thread, which is left blocked in its third wait when the test ends.
  struct Gate {
    std::mutex mutex;
    // Nothing notifies it and its predicate is constantly false, so a wait on it does not end.
    std::condition_variable never;
    int waits = 0;
  };
  auto gate = std::make_shared<Gate>();
  PageTimeline* line = &timeline;
  BackgroundUpdateTiming timing;
  // Replaces the real sleep, so the hours pass at once. The gate is held by shared_ptr because the
  // blocked thread outlives this function's locals; line is a bare pointer into the fixture and is
  // last used before the third wait blocks.
  timing.sleep = [gate, line](std::chrono::seconds seconds) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    int wait = ++gate->waits;
    line->add("sleep " + std::to_string(seconds.count()));
    // Blocks from the third wait on, which leaves room for exactly two checks.
    if (wait >= 3) gate->never.wait(lock, [] { return false; });
  };
  TaskRuntime runtime(1);
  ::testing::internal::CaptureStderr();
  start_background_updates(shell, runtime, timeline.emitter(), timing);
  // Seven entries: three sleeps, and two checks with two entries each.
  ASSERT_TRUE(timeline.wait_for(7));
  ::testing::internal::GetCapturedStderr();
  std::string update_event = "event shell://update {\"version\":\"0.1.34\"}";
  // 21600 is six hours in seconds. Each long sleep comes after the event of its check, so a slow
  // check pushes the next one back instead of overlapping it.
  EXPECT_EQ(timeline.entries(),
            (std::vector<std::string>{"sleep 10", "check begins", update_event, "sleep 21600", "check begins",
                                      update_event, "sleep 21600"}));
  // Its result goes nowhere else: the shell still holds the release.
  EXPECT_EQ(pending_version(), "0.1.34");
}

}  // namespace
}  // namespace larkspin::desktop

namespace larkspin::desktop {
namespace {

// Holds the task in its first wait, destroys the shell, then lets the wait return. The task must
// end there, without a check and without another wait.
TEST(BackgroundUpdates, TheTaskEndsOnceTheSharedShellIsGone) {
  // Owned by a shared_ptr, unlike the fixture's shell, and this is the one owner the test keeps,
  // so the reset below can destroy it.
  auto shell = std::make_shared<Shell>(core::parse_server_address(std::string_view("http://127.0.0.1:4100")),
                                       "session@http://127.0.0.1:4100", std::chrono::steady_clock::now(),
                                       std::make_shared<SecretStore>(nullptr, "app.tidewren.desktop"));
  auto checks = std::make_shared<std::atomic<int>>(0);
  shell->updates.builder = [checks] {
    checks->fetch_add(1);
    return update::UpdaterBuilder(update::UpdaterSettings{});
  };
  struct Waits {
    std::mutex mutex;
    std::condition_variable changed;
    bool shell_gone = false;
    int count = 0;
  };
  auto waits = std::make_shared<Waits>();
  BackgroundUpdateTiming timing;
  timing.sleep = [waits](std::chrono::seconds) {
    std::unique_lock<std::mutex> lock(waits->mutex);
    ++waits->count;
    // Tells the test that the task has arrived; the wait that follows releases the mutex, which
    // lets the test take it.
    waits->changed.notify_all();
    waits->changed.wait(lock, [&] { return waits->shell_gone; });
  };
  TaskRuntime runtime(1);
  start_background_updates(*shell, runtime, {}, timing);
  {
    // Holding the mutex across the reset keeps the task inside its wait until the shell is gone
    // and the flag is set.
    std::unique_lock<std::mutex> lock(waits->mutex);
    ASSERT_TRUE(waits->changed.wait_for(lock, 5s, [&] { return waits->count == 1; }));
    shell.reset();
    waits->shell_gone = true;
  }
  waits->changed.notify_all();
  // Leaves time for a wrong extra step to show. shell_gone stays true, so a second wait would
  // return at once and the counts would go on rising.
  std::this_thread::sleep_for(200ms);
  std::lock_guard<std::mutex> guard(waits->mutex);
  EXPECT_EQ(checks->load(), 0);
  EXPECT_EQ(waits->count, 1);
}

}  // namespace
}  // namespace larkspin::desktop

namespace larkspin::desktop {
namespace {

// Each block sets its own environment and then reads the settings again, so the four cases do not
// depend on one another.
TEST(UpdateSource, TheConfiguredHostAndKeyAndInTestRunsOnlyAHostNamedByTheTest) {
  package::AppConfig config = package::app_config();
  {
    testing::ScopedEnv hooks("LARKSPIN_TEST_HOOKS", nullptr);
    testing::ScopedEnv host("LARKSPIN_UPDATE_HOST", nullptr);
    testing::ScopedEnv key("LARKSPIN_UPDATE_PUBKEY", "a key of the environment");
    UpdateSource source = update_source_for(config, read_settings());
    EXPECT_EQ(source.endpoint, update::endpoint_for_host(package::UPDATE_HOST));
    // The key in the environment is ignored outside a test run; the one in the package's
    // configuration stands.
    EXPECT_EQ(source.pubkey, config.updater.pubkey);
    EXPECT_EQ(source.timeout, std::chrono::seconds(20));
    EXPECT_TRUE(source.builder);
  }
  {
    // The demo's: the host is a setting, the key is not.
    testing::ScopedEnv hooks("LARKSPIN_TEST_HOOKS", nullptr);
    testing::ScopedEnv host("LARKSPIN_UPDATE_HOST", "http://127.0.0.1:8787");
    testing::ScopedEnv key("LARKSPIN_UPDATE_PUBKEY", "a key of the environment");
    UpdateSource source = update_source_for(config, read_settings());
    // A host that brings its own scheme keeps it, while the bare host in the last block gets
    // https.
    EXPECT_EQ(source.endpoint, "http://127.0.0.1:8787/larkspin/latest/{{target}}-{{arch}}.json");
    EXPECT_EQ(source.pubkey, config.updater.pubkey);
    EXPECT_TRUE(source.builder);
  }
  {
    testing::ScopedEnv hooks("LARKSPIN_TEST_HOOKS", "1");
    testing::ScopedEnv host("LARKSPIN_UPDATE_HOST", nullptr);
    UpdateSource source = update_source_for(config, read_settings());
    // A build without its test hooks ignores the variables.
    EXPECT_EQ(source.endpoint, test_hooks_built() ? "" : update::endpoint_for_host(package::UPDATE_HOST));
    // The empty builder goes with the empty endpoint: a test run that names no host is left
    // without an update source.
    EXPECT_EQ(bool(source.builder), !test_hooks_built());
  }
  {
    testing::ScopedEnv hooks("LARKSPIN_TEST_HOOKS", "1");
    testing::ScopedEnv host("LARKSPIN_UPDATE_HOST", "127.0.0.1:9");
    testing::ScopedEnv key("LARKSPIN_UPDATE_PUBKEY", "a key the test made");
    UpdateSource source = update_source_for(config, read_settings());
    EXPECT_EQ(source.endpoint, "https://127.0.0.1:9/larkspin/latest/{{target}}-{{arch}}.json");
    // Here the environment's key wins, but just in a build with its test hooks; the host applies
    // in either build, as the endpoint above shows.
    EXPECT_EQ(source.pubkey, test_hooks_built() ? "a key the test made" : config.updater.pubkey);
    EXPECT_TRUE(source.builder);
  }
}

}  // namespace
}  // namespace larkspin::desktop
