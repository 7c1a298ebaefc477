// The shell's side of self-update: the update check (page command and background task), and the install
// with its restart. The network, signature and install work is the updater's (update/updater.hpp); these
// functions decide when it runs, remember what a check found, and tell the page.
//
// Checks and installs exclude each other through the Shell's `update_lock`: one started while another runs
// waits for it. All functions here block the calling thread: run them on a thread of the pool for blocking
// work (the dispatcher does), never on a worker of the task runtime.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "answers/answers.hpp"
#include "events/events.hpp"
#include "larkspin/package/app_config.hpp"
#include "state/state.hpp"
#include "tasks/runtime.hpp"

namespace larkspin::desktop {

inline constexpr std::string_view UPDATE_EVENT = "shell://update";
inline constexpr std::string_view UPDATE_ERROR_EVENT = "shell://update-error";
inline constexpr std::string_view UPDATE_CHECK_FAILED = "update: check failed";
inline constexpr std::string_view UPDATE_NONE_PENDING = "update: none pending";

// The update source of the application's configuration: the manifest endpoint on the update host, the
// configured public key, 20 s, and a builder with the configured updater settings. The update host is the
// settings' (LARKSPIN_UPDATE_HOST, which the demo points at its substitute server) and, when that is not
// set, the configured one. In a test run (test hooks on) the host is the settings' when set and otherwise
// none, so that no test reaches the real update server, and the settings' key (LARKSPIN_UPDATE_PUBKEY, a
// key the test made) stands in for the configured one when set. Without a host the source has no builder:
// every check fails at its first step and set-up starts no background task.
UpdateSource update_source_for(const package::AppConfig& config, const Settings& settings);

// One check. Found a release: logs "update available: <version>", keeps it as the pending update, emits
// UPDATE_EVENT {"version"} and answers the version. Found nothing: answers the version still pending from
// an earlier check, or null. Failed: logs "update check failed: <why>", emits UPDATE_ERROR_EVENT
// {"stage": "check", "kind", "detail"} unless the failure is a transport failure or unclassifiable, and
// answers the error UPDATE_CHECK_FAILED. A failed check leaves the pending update alone.
CommandAnswer run_update_check(Shell& shell, const EventEmitter& emit);

// Installs the pending update and restarts into it: takes the pending update (none: the error
// UPDATE_NONE_PENDING), downloads it, marks the run as ended cleanly (QUITTING, run marker removed),
// installs it, marks it again and restarts. `restart` stands for the application's restart; when empty the
// updater re-executes the installed executable. Returns only when something failed: "update: " + the
// updater's message, with QUITTING false again and the pending update gone.
CommandAnswer update_apply(Shell& shell, const EventEmitter& emit, const std::function<void()>& restart);

// The background task's waits. `sleep` blocks its thread for the given time; tests shorten or count them.
struct BackgroundUpdateTiming {
  std::chrono::seconds first{10};
  std::chrono::seconds every{21600};
  std::function<void(std::chrono::seconds)> sleep;  // empty: std::this_thread::sleep_for
};

// update_delay_blocking: the background task's sleep.
void update_delay_blocking(std::chrono::seconds seconds);

// The background update task: waits `first`, checks, then waits `every` after each check has ended and
// checks again, for the life of the process (of the Shell, when it is shared: the task ends once the last
// share is gone). It runs on a detached thread of its own, so the runtime's workers stay free; check results
// reach the page only through the two events.
void start_background_updates(Shell& shell, TaskRuntime& runtime, EventEmitter emit,
                              BackgroundUpdateTiming timing = {});

}  // namespace larkspin::desktop
