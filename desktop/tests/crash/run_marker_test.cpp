/*
 * Tests how a start learns whether the previous run ended cleanly: a marker file still lying in
 * the crash directory means it did not, and the spool beside it may hold the panic report that
 * explains why. check_previous_run looks at both, appends an unclean-exit record when nothing
 * explains the marker, and puts down a fresh marker for the new run; the tests set up the files
 * and read them back. The heartbeat test covers the running program, where a detached thread keeps
 * rewriting the marker. Except there and in the clock test, times are plain millisecond numbers
 * passed in.
 */
#include "crash/run_marker.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace larkspin::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing file reads as an empty string, because a stream that failed to open yields nothing.
// The polling loops of the heartbeat test rely on that.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates first, so a loop can reuse one path for case after case.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Gives each test a directory of its own. The two file names must match those check_previous_run
// uses, or the tests would look at files it does not touch.
class RunMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "larkspin-marker-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  // Runs after a failed ASSERT as well, so the directory does not stay behind.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path marker() const { return dir_ / "running.marker"; }
  fs::path spool() const { return dir_ / "panic.spool"; }

  fs::path dir_;
};

TEST(NowMs, WholeSecondsAndSubSecondMillisecondsSinceTheEpoch) {
  using std::chrono::system_clock;
  EXPECT_EQ(epoch_ms(system_clock::time_point{}), 0u);
  // Rounded down, not to the nearest: 1500.999 ms gives 1500.
  EXPECT_EQ(epoch_ms(system_clock::time_point{} + 1500ms + 999us), 1500u);
  EXPECT_EQ(epoch_ms(system_clock::time_point{} + 86'400s), 86'400'000u);
  // Times before the epoch are held at 0; a negative count turned into an unsigned number would
  // wrap round to a huge one.
  EXPECT_EQ(epoch_ms(system_clock::time_point{} - 1ms), 0u);
  EXPECT_EQ(epoch_ms(system_clock::time_point{} - 100s), 0u);
  std::uint64_t before = epoch_ms(system_clock::now());
  std::uint64_t now = now_ms();
  EXPECT_GE(now, before);
  // Pins the unit: a count in seconds would be about a thousand times too small.
  EXPECT_GT(now, 1'600'000'000'000u);
}

TEST(UncleanExitRecord, FieldsFromTheOldMarker) {
  struct Case {
    core::RunMarker old;
    std::uint64_t now;
    std::string backtrace;
  };
  // First row: (65000 - 5000) / 1000 is a run of 60 s, and (125000 - 65000) / 1000 is 60 s before
  // this start. Seconds are cut, so 2999 ms gives 2. A difference that would be negative counts as
  // 0, as with a start at 9000 and a last sign of life at 4000.
  const Case cases[] = {
      {{5000, 65000, "1.2.3", "linux"}, 125000, "ran about 60s; last alive about 60s before this start"},
      {{7000, 7000, "1.2.3", "linux"}, 7000, "ran about 0s; last alive about 0s before this start"},
      {{7000, 9999, "1.2.3", "linux"},
       5000,
       "ran about 2s; last alive about 0s before this start"},  // clock set back
      {{9000, 4000, "1.2.3", "linux"}, 4500, "ran about 0s; last alive about 0s before this start"},
  };
  for (const auto& c : cases) {
    core::SpoolRecord record = unclean_exit_record(c.old, c.now);
    EXPECT_EQ(record.version, "1.2.3");
    EXPECT_EQ(record.platform, "linux");
    EXPECT_EQ(record.thread, "<none>");
    EXPECT_EQ(record.location, "unclean-exit");
    EXPECT_EQ(record.message, "the previous run of 1.2.3 ended without a clean shutdown");
    EXPECT_EQ(record.backtrace, c.backtrace);
    // Stamped with the start that noticed the marker, not with the old run's last sign of life.
    EXPECT_EQ(record.at_ms, c.now);
  }
}

TEST(UncleanExitRecord, CleansAndCutsTheOldTexts) {
  std::string version = "9.9\t9\n" + std::string(2000, 'x');
  core::SpoolRecord record = unclean_exit_record({1, 2, version, "mac\x01os"}, 3);
  // "9.9 9 " takes 6 characters, so 57 x's and the ellipsis make 64.
  EXPECT_EQ(record.version, "9.9 9 " + std::string(57, 'x') + "\u2026");
  EXPECT_EQ(record.platform, "macos");
  // The message is built from the cleaned but uncut version; with the 64-character one it would
  // end long before its own limit of 1000.
  std::string message = "the previous run of 9.9 9 " + std::string(2000, 'x');
  EXPECT_EQ(record.message, message.substr(0, 999) + "\u2026");
}

TEST_F(RunMarkerTest, ValidOldMarkerWithoutSpoolRecordsOneUncleanExit) {
  write_file(marker(), core::marker_line({5000, 65000, "0.1.32", "linux"}));
  PreviousRunCheck check = check_previous_run(dir_, "0.1.33", "linux", 125000);
  EXPECT_EQ(check.outcome, PreviousRun::Recorded);
  EXPECT_EQ(check.log_text, "previous run ended without a clean shutdown: recorded for the next report");
  auto records = core::read_spool_text(read_file(spool()));
  ASSERT_EQ(records.size(), 1u);
  // The record carries the old run's version, 0.1.32, together with the new start's time.
  EXPECT_EQ(records[0], unclean_exit_record({5000, 65000, "0.1.32", "linux"}, 125000));
  // In a fresh marker both times equal the start, and the version is the new one.
  EXPECT_EQ(core::read_run_marker(read_file(marker())), (core::RunMarker{125000, 125000, "0.1.33", "linux"}));
}

TEST_F(RunMarkerTest, EmptySpoolCountsAsNoReport) {
  write_file(marker(), core::marker_line({1, 2, "0.1.32", "linux"}));
  // The file exists but holds nothing, so its mere presence must not count as an explanation.
  write_file(spool(), "");
  EXPECT_EQ(check_previous_run(dir_, "0.1.33", "linux", 10).outcome, PreviousRun::Recorded);
  EXPECT_EQ(core::read_spool_text(read_file(spool())).size(), 1u);
}

TEST_F(RunMarkerTest, WaitingPanicReportExplainsTheMarker) {
  write_file(marker(), core::marker_line({1, 2, "0.1.32", "linux"}));
  const std::string panic_line = "v1\t1\t0.1.32\tlinux\tmain\tx.cpp:1:1\tboom\t\t.\n";
  write_file(spool(), panic_line);
  PreviousRunCheck check = check_previous_run(dir_, "0.1.33", "linux", 10);
  EXPECT_EQ(check.outcome, PreviousRun::ExplainedByPanic);
  EXPECT_EQ(check.log_text, "previous run left a marker and a panic report: the panic explains it");
  // Compared byte for byte: an explained marker adds nothing to the waiting report.
  EXPECT_EQ(read_file(spool()), panic_line);
  EXPECT_EQ(core::read_run_marker(read_file(marker())), (core::RunMarker{10, 10, "0.1.33", "linux"}));
}

// What the spool holds when a marker of the run that started at 5000 is found at 9000: only a panic report
// written during that run explains the marker. An unclean-exit record is never an explanation, even the one
// that run wrote at its own start for its predecessor (it is still waiting when the run is killed before the
// page has taken it).
TEST_F(RunMarkerTest, OnlyAPanicReportOfTheMarkedRunExplainsItsMarker) {
  const core::RunMarker old{5000, 7000, "0.1.32", "linux"};
  auto panic_at = [](std::uint64_t at) {
    return core::spool_line({"0.1.32", "linux", "main", "x.cpp:1:1", "boom", "", at});
  };
  // The text describes a still older run; at is the moment of writing, which falls within the
  // marked run when it is 5000 or later.
  auto unclean_at = [](std::uint64_t at) {
    return core::spool_line(unclean_exit_record({1000, 1000, "0.1.31", "linux"}, at));
  };
  struct Case {
    const char* name;
    std::optional<std::string> spool;  // none: no spool file
    bool explained;
  };
  // The boundary is inclusive: a panic at 5000 explains the marker, one at 4999 does not. One
  // fitting panic line is enough, even behind an unclean-exit record or garbage. The invalid line
  // has a fitting time, 6000, but lacks its last two parts and so explains nothing.
  const Case cases[] = {
      {"no spool", std::nullopt, false},
      {"empty spool", "", false},
      {"a panic at the run's start", panic_at(5000), true},
      {"a panic during the run", panic_at(6500), true},
      {"a panic of an earlier run", panic_at(4999), false},
      {"the run's own unclean-exit record of its predecessor", unclean_at(5000), false},
      {"an unclean-exit record written later", unclean_at(8000), false},
      {"several unclean-exit records", unclean_at(3000) + unclean_at(5000), false},
      {"an unclean-exit record, then a panic of the run", unclean_at(5000) + panic_at(6000), true},
      {"an older panic, then an unclean-exit record", panic_at(100) + unclean_at(5000), false},
      {"an invalid line", "v1\t6000\t0.1.32\tlinux\tmain\tx\tboom\n", false},
      {"an invalid line, then a panic of the run", "garbage\n" + panic_at(6000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without a spool, since the case before may have left records. Removing a
    // missing file is not an error.
    fs::remove(spool());
    if (c.spool) write_file(spool(), *c.spool);
    // The rule is checked twice, first on the bare text and then through the files. A missing
    // spool is passed as empty text.
    EXPECT_EQ(spool_explains_marker(c.spool.value_or(""), old), c.explained);

    // The previous pass replaced the marker with the one for 9000, so the old one has to be put
    // back.
    write_file(marker(), core::marker_line(old));
    ::testing::internal::CaptureStderr();
    PreviousRunCheck check = check_previous_run(dir_, "0.1.33", "linux", 9000);
    std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged, "[larkspin] " + check.log_text + "\n");
    std::string before = c.spool.value_or("");
    if (c.explained) {
      EXPECT_EQ(check.outcome, PreviousRun::ExplainedByPanic);
      EXPECT_EQ(read_file(spool()), before);
    } else {
      EXPECT_EQ(check.outcome, PreviousRun::Recorded);
      // What was there stays in front, an invalid line included, and exactly one record follows.
      EXPECT_EQ(read_file(spool()), before + core::spool_line(unclean_exit_record(old, 9000)));
    }
    EXPECT_EQ(core::read_run_marker(read_file(marker())), (core::RunMarker{9000, 9000, "0.1.33", "linux"}));
  }
}

TEST_F(RunMarkerTest, MissingOrMalformedMarkersRecordNothing) {
  const std::string cases[] = {
      "",                                                    // empty file
      "m1\t1\t2\t0.1\tlinux\n",                              // five fields
      "m1\t1\t2\t0.1\tlinux\t.\textra\n",                    // seven fields
      "m2\t1\t2\t0.1\tlinux\t.\n",                           // other tag
      "m1\t1\t2\t0.1\tlinux\tx\n",                           // no closing "."
      "m1\t-1\t2\t0.1\tlinux\t.\n",                          // minus sign
      "m1\t+\t2\t0.1\tlinux\t.\n",                           // bare plus
      "m1\t1\t2\t0.1%ZZ\tlinux\t.\n",                        // bad escape
      std::string("m1\t1\t2\t0.1\xff\tlinux\t.\n"),          // not UTF-8
      "m1\t1\t2\t0.1\tlinux\t.\nm1\t1\t2\t0.1\tlinux\t.\n",  // two lines
  };
  for (const auto& text : cases) {
    // A marker that cannot be parsed is treated like none: nothing is recorded, the log text is
    // empty, and the file is replaced by a valid marker.
    write_file(marker(), text);
    PreviousRunCheck check = check_previous_run(dir_, "0.1.33", "linux", 50);
    EXPECT_EQ(check.outcome, PreviousRun::NoMarker) << text;
    EXPECT_TRUE(check.log_text.empty());
    // No row creates a spool, so one written wrongly for a row would fail the rows after it too.
    EXPECT_FALSE(fs::exists(spool())) << text;
    EXPECT_EQ(core::read_run_marker(read_file(marker())), (core::RunMarker{50, 50, "0.1.33", "linux"}))
        << text;
  }
  fs::remove(marker());
  EXPECT_EQ(check_previous_run(dir_, "0.1.33", "linux", 60).outcome, PreviousRun::NoMarker);
  EXPECT_FALSE(fs::exists(spool()));
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(RunMarkerTest, MarkerEndingInSeveralLineEndsIsValid) {
  // The closing dot is followed by a mix of carriage returns and line feeds, all of which must be
  // ignored. The times give 3000 - 1000 = 2 s of running and 8000 - 3000 = 5 s since.
  write_file(marker(), "m1\t1000\t3000\t0.1.32\tlinux\t.\r\n\n\r");
  EXPECT_EQ(check_previous_run(dir_, "0.1.33", "linux", 8000).outcome, PreviousRun::Recorded);
  auto records = core::read_spool_text(read_file(spool()));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].backtrace, "ran about 2s; last alive about 5s before this start");
}

TEST_F(RunMarkerTest, FailedAppendIsReported) {
  write_file(marker(), core::marker_line({1, 2, "0.1.32", "linux"}));
  // A link into a missing directory: no spool to look at, and none can be created.
  fs::create_symlink(dir_ / "missing" / "panic.spool", spool());
  PreviousRunCheck check = check_previous_run(dir_, "0.1.33", "linux", 10);
  EXPECT_EQ(check.outcome, PreviousRun::RecordFailed);
  // Just the prefix is compared, because the rest is the system's error text.
  EXPECT_EQ(check.log_text.rfind("could not record an unclean exit: open: ", 0), 0u) << check.log_text;
}

TEST_F(RunMarkerTest, FreshMarkerIsWrittenIntoAMissingDirectory) {
  // Neither level exists yet, so both have to be created before the marker can be written.
  fs::path nested = dir_ / "a" / "b";
  EXPECT_EQ(check_previous_run(nested, "0.1.33", "linux", 42).outcome, PreviousRun::NoMarker);
  EXPECT_EQ(core::read_run_marker(read_file(nested / "running.marker")),
            (core::RunMarker{42, 42, "0.1.33", "linux"}));
}

TEST_F(RunMarkerTest, HeartbeatRewritesTheMarkerUntilQuitting) {
  // The heartbeat never returns: it runs detached, and is told to quit before its directory goes away.
  static std::atomic<bool> quitting{false};
  fs::path dir = dir_;
  std::uint64_t before = now_ms();
  // The detached thread outlives this function, so it takes its own copy of the path, and quitting
  // is static; a reference to a local would dangle.
  std::thread([dir] { run_marker_heartbeat(dir, "0.1.33", "linux", 1234, quitting, 20ms); }).detach();

  std::optional<core::RunMarker> seen;
  // Waits up to 3000 times 10 ms, about 30 s, but stops at the first readable marker. A missing or
  // malformed file just means another round.
  for (int i = 0; i < 3000 && !seen; ++i) {
    std::this_thread::sleep_for(10ms);
    seen = core::read_run_marker(read_file(marker()));
  }
  ASSERT_TRUE(seen.has_value());
  // The start time is the one passed in and stays fixed, while alive_ms is taken from the clock at
  // the beat.
  EXPECT_EQ(seen->started_ms, 1234u);
  EXPECT_GE(seen->alive_ms, before);
  EXPECT_EQ(seen->version, "0.1.33");
  EXPECT_EQ(seen->platform, "linux");

  quitting = true;
  std::this_thread::sleep_for(200ms);  // a beat that was past its check may still finish
  fs::remove(marker());
  // At 20 ms a beat this spans about seven, so a thread that still wrote would have brought the
  // marker back.
  std::this_thread::sleep_for(150ms);  // several beats
  EXPECT_FALSE(fs::exists(marker()));

  quitting = false;  // as after a failed update install: the marker comes back at the next beat
  // The thread keeps looping while the flag is set and merely skips the writing, which is why
  // clearing the flag is enough.
  std::optional<core::RunMarker> again;
  for (int i = 0; i < 3000 && !again; ++i) {
    std::this_thread::sleep_for(10ms);
    again = core::read_run_marker(read_file(marker()));
  }
  EXPECT_TRUE(again.has_value());
  quitting = true;
  // The same margin as above, so that a beat in progress can finish before TearDown deletes the
  // directory.
  std::this_thread::sleep_for(200ms);
}

}  // namespace
}  // namespace larkspin::desktop
