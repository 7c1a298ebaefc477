// The run marker's side of the shell: the wall clock, the previous run's check at set-up, and the heartbeat
// that keeps the marker's time of last life current.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "larkspin/core/crash_files.hpp"

namespace larkspin::desktop {

inline constexpr std::chrono::milliseconds HEARTBEAT_INTERVAL{60'000};

// Wall-clock milliseconds since the Unix epoch: whole seconds x 1000 plus the sub-second nanoseconds / 10^6;
// 0 when the clock reads earlier than the epoch.
std::uint64_t now_ms();
std::uint64_t epoch_ms(std::chrono::system_clock::time_point at);

// The record of a previous run that left `old` behind: its version and platform cleaned and cut to 64
// characters, thread "<none>", location "unclean-exit", the message naming the old version, and a backtrace
// "ran about {a}s; last alive about {b}s before this start" with negative differences counted as 0.
core::SpoolRecord unclean_exit_record(const core::RunMarker& old, std::uint64_t now);

// Whether the spool text holds a panic report of the run that left `old`: a valid record that is not an
// unclean-exit record and was written at or after that run's start. Neither an older report nor an
// unclean-exit record explains the marker: the record an earlier start wrote for its own predecessor is
// still waiting when that start is killed before the page has taken it, and that start's end must be
// recorded too.
bool spool_explains_marker(std::string_view spool_text, const core::RunMarker& old);

enum class PreviousRun {
  NoMarker,          // no marker, or one that is unreadable, not UTF-8 or malformed: nothing recorded
  ExplainedByPanic,  // a valid marker, and the spool holds a panic report of that run: nothing recorded
  Recorded,          // a valid marker: one unclean-exit record appended
  RecordFailed,      // a valid marker, and appending its record failed
};

struct PreviousRunCheck {
  PreviousRun outcome = PreviousRun::NoMarker;
  std::string log_text;  // what was logged; empty for NoMarker
};

// Set-up's check of the previous run, in this order: read "panic.spool" in `crash_dir` (missing or
// unreadable counts as empty), read the old "running.marker", write the fresh marker (started and alive
// `now`, `version`, `platform`), then parse the old text and, for a valid marker, record the unclean exit
// unless the spool explains it (spool_explains_marker).
// Logs its outcome (nothing for NoMarker) and returns it.
PreviousRunCheck check_previous_run(const std::filesystem::path& crash_dir, std::string_view version,
                                    std::string_view platform, std::uint64_t now);

// Body of the thread "run-marker": forever, sleep `interval`, then, unless `quitting` is set, rewrite the
// marker with `started_ms` unchanged and the current time as its time of last life. Write failures are
// ignored until the next beat.
[[noreturn]] void run_marker_heartbeat(std::filesystem::path dir, std::string version, std::string platform,
                                       std::uint64_t started_ms, const std::atomic<bool>& quitting,
                                       std::chrono::milliseconds interval);
[[noreturn]] void run_marker_heartbeat(std::filesystem::path dir, std::string version, std::string platform,
                                       std::uint64_t started_ms, const std::atomic<bool>& quitting);

}  // namespace larkspin::desktop
