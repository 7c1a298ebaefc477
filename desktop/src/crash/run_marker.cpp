/*
 * Detects a previous run that ended without a clean shutdown. At start-up the check reads the
 * spool and the old marker, writes a fresh marker for this run, and then, if a marker was left and
 * no panic in the spool accounts for it, appends an unclean-exit record. A heartbeat loop later
 * rewrites the marker with a newer alive time, from which the next start works out how long this
 * run lasted. The check has to come before the first beat, which would overwrite the old marker.
 */
#include "crash/run_marker.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "crash/panic_hook.hpp"
#include "larkspin/core/report_text.hpp"
#include "larkspin/core/unicode.hpp"
#include "log/log.hpp"

namespace larkspin::desktop {

namespace {

std::string clean_short(std::string_view text, std::size_t limit) {
  return core::truncate_chars(core::sanitize_report_text(text, false), limit);
}

// Whole seconds, rounded down: 1000 to 3500 gives 2. A clock that was set back gives 0, since the
// unsigned difference would otherwise wrap to a huge number.
std::uint64_t seconds_between(std::uint64_t from, std::uint64_t to) {
  return to > from ? (to - from) / 1000 : 0;
}

// The whole spool as text; empty when it is missing or unreadable.
std::string read_spool_file(const std::filesystem::path& dir) {
  std::ifstream in(dir / std::string(core::SPOOL_FILE_NAME), std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return text;
}

// The whole marker file as text; nothing when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_marker_text(const std::filesystem::path& dir) {
  std::ifstream in(dir / std::string(core::MARKER_FILE_NAME), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

// Splits off the whole seconds first, then cuts the rest to milliseconds: 1.2345 s gives 1 * 1000
// + 234 = 1234. Times before the epoch become 0, not a wrapped unsigned value.
std::uint64_t epoch_ms(std::chrono::system_clock::time_point at) {
  auto since = at.time_since_epoch();
  if (since.count() < 0) return 0;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return static_cast<std::uint64_t>(seconds.count()) * 1000 +
         static_cast<std::uint64_t>(nanos.count()) / 1'000'000;
}

std::uint64_t now_ms() { return epoch_ms(std::chrono::system_clock::now()); }

core::SpoolRecord unclean_exit_record(const core::RunMarker& old, std::uint64_t now) {
  core::SpoolRecord record;
  record.version = clean_short(old.version, 64);
  record.platform = clean_short(old.platform, 64);
  record.thread = "<none>";
  record.location = std::string(core::UNCLEAN_EXIT_LOCATION);
  record.message =
      clean_short("the previous run of " + old.version + " ended without a clean shutdown", 1000);
  // With a start at 10000, a last beat at 70000 and now at 100000 this reads "ran about 60s; last
  // alive about 30s before this start".
  record.backtrace = "ran about " + std::to_string(seconds_between(old.started_ms, old.alive_ms)) +
                     "s; last alive about " + std::to_string(seconds_between(old.alive_ms, now)) +
                     "s before this start";
  record.at_ms = now;
  return record;
}

bool spool_explains_marker(std::string_view spool_text, const core::RunMarker& old) {
  for (const core::SpoolRecord& record : core::read_spool_text(spool_text)) {
    // An unclean-exit record carries the start time of the run that wrote it, the same value
    // check_previous_run puts in that run's marker. Counting it here would hide that run's own
    // unclean exit.
    if (record.location == core::UNCLEAN_EXIT_LOCATION) continue;
    if (record.at_ms >= old.started_ms) return true;
  }
  return false;
}

PreviousRunCheck check_previous_run(const std::filesystem::path& crash_dir, std::string_view version,
                                    std::string_view platform, std::uint64_t now) {
  // The spool is read first, as it stands before this run can add anything to it.
  const std::string spool_text = read_spool_file(crash_dir);
  std::optional<std::string> old_text = read_marker_text(crash_dir);
  // The fresh marker goes down before the old text is parsed: whatever happens next, this run is marked.
  core::write_run_marker(crash_dir.string(),
                         core::RunMarker{now, now, std::string(version), std::string(platform)});

  PreviousRunCheck check;
  // No marker, or one that does not parse, leaves the default outcome and logs nothing.
  if (!old_text) return check;
  std::optional<core::RunMarker> old = core::read_run_marker(*old_text);
  if (!old) return check;

  if (spool_explains_marker(spool_text, *old)) {
    check.outcome = PreviousRun::ExplainedByPanic;
    check.log_text = "previous run left a marker and a panic report: the panic explains it";
  } else if (auto appended = core::append_spool_record(crash_dir.string(), unclean_exit_record(*old, now))) {
    check.outcome = PreviousRun::Recorded;
    check.log_text = "previous run ended without a clean shutdown: recorded for the next report";
  } else {
    check.outcome = PreviousRun::RecordFailed;
    check.log_text = "could not record an unclean exit: " + appended.error().text();
  }
  log_line(check.log_text);
  return check;
}

// Never returns, so it needs a thread of its own, and `quitting` must outlive that thread.
void run_marker_heartbeat(std::filesystem::path dir, std::string version, std::string platform,
                          std::uint64_t started_ms, const std::atomic<bool>& quitting,
                          std::chrono::milliseconds interval) {
  prepare_thread_for_crash_reports();
  const std::string dir_text = dir.string();
  while (true) {
    std::this_thread::sleep_for(interval);
    // While the flag is set the loop only sleeps and leaves the marker file as it is.
    if (quitting.load()) continue;
    core::write_run_marker(dir_text, core::RunMarker{started_ms, now_ms(), version, platform});
  }
}

void run_marker_heartbeat(std::filesystem::path dir, std::string version, std::string platform,
                          std::uint64_t started_ms, const std::atomic<bool>& quitting) {
  run_marker_heartbeat(std::move(dir), std::move(version), std::move(platform), started_ms, quitting,
                       HEARTBEAT_INTERVAL);
}

}  // namespace larkspin::desktop
