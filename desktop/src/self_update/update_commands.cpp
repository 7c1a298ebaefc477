#include "self_update/update_commands.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "exits/exits.hpp"
#include "larkspin/core/update_report.hpp"
#include "log/log.hpp"

namespace larkspin::desktop {

namespace {

// A failed check: what the log shows, and what the failure report is read from.
struct CheckFailure {
  std::string display;
  std::string diagnostic;
};

CheckFailure setup_failure(std::string_view stage, const update::Error& error) {
  std::string text = std::string(stage) + ": " + error.message;
  return CheckFailure{text, "Setup(" + text + ")"};
}

void emit_ignoring_failure(const EventEmitter& emit, std::string_view event, const nlohmann::json& payload) {
  if (!emit) return;
  try {
    emit(event, payload);
  } catch (...) {
    // The page may be gone; nothing else depends on the event.
  }
}

CommandAnswer check_failed(const EventEmitter& emit, const CheckFailure& failure) {
  log_line("update check failed: " + failure.display);
  if (std::optional<core::UpdateFailure> classified = core::update_failure_report(failure.diagnostic)) {
    core::UpdateReport report = core::check_failure_report(std::move(*classified));
    emit_ignoring_failure(
        emit, UPDATE_ERROR_EVENT,
        nlohmann::json{{"stage", report.stage}, {"kind", report.kind}, {"detail", report.detail}});
  }
  return answer_error(std::string(UPDATE_CHECK_FAILED));
}

update::UpdaterBuilder updater_builder(const Shell& shell) {
  if (shell.updates.builder) return shell.updates.builder();
  return update::UpdaterBuilder(update::UpdaterSettings{});
}

}  // namespace

UpdateSource update_source_for(const package::AppConfig& config, const Settings& settings) {
  UpdateSource source;
  std::string host =
      settings.update_host.value_or(settings.test_hooks ? "" : std::string(package::UPDATE_HOST));
  source.pubkey = config.updater.pubkey;
  if (settings.test_hooks && settings.update_pubkey) source.pubkey = *settings.update_pubkey;
  // No host: no updater, so every check fails at its first step and no background task starts.
  if (host.empty()) return source;
  source.endpoint = update::endpoint_for_host(host);
  update::UpdaterSettings updater{config.version, config.updater.endpoints, source.pubkey,
                                  config.updater.require_signed_version, config.updater.allow_downgrades};
  source.builder = [updater] { return update::UpdaterBuilder(updater); };
  return source;
}

CommandAnswer run_update_check(Shell& shell, const EventEmitter& emit) {
  std::lock_guard<TaskLock> hold(shell.update_lock);

  auto url = update::parse_url(shell.updates.endpoint);
  if (!url) return check_failed(emit, setup_failure("endpoint", url.error()));
  update::UpdaterBuilder builder = updater_builder(shell);
  if (auto set = builder.endpoints({url.value()}); !set) {
    return check_failed(emit, setup_failure("endpoints", set.error()));
  }
  builder.pubkey(shell.updates.pubkey).timeout(shell.updates.timeout);
  auto updater = builder.build();
  if (!updater) return check_failed(emit, setup_failure("build", updater.error()));

  auto found = updater.value().check();
  if (!found) return check_failed(emit, CheckFailure{found.error().message, found.error().diagnostic});

  if (const std::optional<update::Release>& release = found.value()) {
    std::string version = release->version();
    log_line("update available: " + version);
    shell.pending_update.with(
        [&](std::optional<PendingUpdate>& pending) { pending = PendingUpdate{*release}; });
    emit_ignoring_failure(emit, UPDATE_EVENT, nlohmann::json{{"version", version}});
    return answer_value(version);
  }
  // Nothing newer: a release found earlier and not yet installed is still the answer.
  return shell.pending_update.with([](std::optional<PendingUpdate>& pending) {
    return pending ? answer_value(pending->version()) : answer_value(nullptr);
  });
}

CommandAnswer update_apply(Shell& shell, const EventEmitter& /*emit*/, const std::function<void()>& restart) {
  std::lock_guard<TaskLock> hold(shell.update_lock);

  std::optional<PendingUpdate> taken = shell.pending_update.with([](std::optional<PendingUpdate>& pending) {
    std::optional<PendingUpdate> out = std::move(pending);
    pending.reset();
    return out;
  });
  if (!taken) return answer_error(std::string(UPDATE_NONE_PENDING));

  auto failed = [](const update::Error& error) {
    QUITTING.store(false);
    return answer_error("update: " + error.message);
  };

  auto archive = taken->release.download();
  if (!archive) return failed(archive.error());

  // The install ends this run: from here on it counts as a clean exit.
  apply_clean_exit(shell);
  auto installed = taken->release.install(archive.value());
  if (!installed) return failed(installed.error());
  apply_clean_exit(shell);

  if (restart) {
    restart();
    // A restart that comes back did not happen; the new version starts with the next launch.
    return failed(
        update::Error{update::ErrorKind::Restart, "The application could not be restarted", "Restart()"});
  }
  return failed(taken->release.restart());
}

void update_delay_blocking(std::chrono::seconds seconds) { std::this_thread::sleep_for(seconds); }

void start_background_updates(Shell& shell, TaskRuntime& /*runtime*/, EventEmitter emit,
                              BackgroundUpdateTiming timing) {
  std::function<void(std::chrono::seconds)> sleep =
      timing.sleep ? std::move(timing.sleep)
                   : std::function<void(std::chrono::seconds)>(update_delay_blocking);
  // A shared Shell is held weakly: the task ends once the application has let go of its state.
  std::weak_ptr<Shell> owner = shell.weak_from_this();
  bool shared = !owner.expired();
  Shell* unshared = &shell;
  // Its own thread, not a runtime task: the loop sleeps for hours and must not hold a worker.
  core::Status started = TaskRuntime::spawn_blocking(
      "update-loop", [owner, shared, unshared, emit = std::move(emit), sleep = std::move(sleep), timing] {
        sleep(timing.first);
        for (;;) {
          std::shared_ptr<Shell> held = shared ? owner.lock() : nullptr;
          if (shared && !held) return;
          (void)run_update_check(shared ? *held : *unshared, emit);
          held.reset();
          sleep(timing.every);
        }
      });
  if (!started) log_line("background update checks not started");
}

}  // namespace larkspin::desktop
