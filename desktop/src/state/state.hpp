// The shell's managed state and the process-wide quitting flag.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "larkspin/core/config.hpp"
#include "larkspin/core/link_holder.hpp"
#include "platform/keychain.hpp"
#include "settings/settings.hpp"
#include "update/updater.hpp"

namespace larkspin::desktop {

// True while the process is on its way out; the heartbeat writes no marker while it is set.
// Sequentially consistent loads and stores only.
extern std::atomic<bool> QUITTING;

// A value behind a lock of its own. `with` runs `f` with the lock held; keep it short and never take
// another Locked's lock inside.
template <typename T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : m_value(std::move(value)) {}

  template <typename F>
  decltype(auto) with(F&& f) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::forward<F>(f)(m_value);
  }

 private:
  std::mutex m_mutex;
  T m_value;
};

// A directory path that can be set once; later sets leave the first value.
class SetOncePath {
 public:
  // Stores `path` when unset; returns whether it was stored.
  bool set(std::filesystem::path path);
  std::optional<std::filesystem::path> get() const;

 private:
  mutable std::mutex m_mutex;
  std::optional<std::filesystem::path> m_path;
};

// The conversation link of the last notification, with when it was shown.
struct NotifyLink {
  std::optional<std::string> link;
  std::uint64_t shown_at_ms = 0;
  std::uint64_t ttl_ms = 15000;
};

// The keychain store: the page's session token in the user's keychain, one item per account, with an
// in-memory map that mirrors every write and answers alone once the keychain has failed or stopped
// answering (the operations are in secrets/secret_store.hpp). Shared by every secret command that runs.
struct SecretStore {
  // A null keychain is one that cannot be reached: the first call switches the store to its map.
  SecretStore(std::shared_ptr<platform::Keychain> keychain, std::string service,
              std::chrono::nanoseconds timeout = std::chrono::seconds(10));

  const std::shared_ptr<platform::Keychain> keychain;
  // The keychain service name of every item.
  const std::string service;
  // How long one keychain call is waited for.
  const std::chrono::nanoseconds timeout;
  // Account -> secret: written by set, erased by delete, read only once degraded. Never persisted.
  Locked<std::map<std::string, std::string>> entries;
  // Once true (release store, acquire load) the keychain is never called again in this process.
  std::atomic<bool> degraded{false};
  // Makes the "keychain unavailable" notice happen once per process.
  std::atomic<bool> down_notified{false};
};

// An update found by a check, waiting for the install command.
struct PendingUpdate {
  update::Release release;
  const std::string& version() const { return release.version(); }
};

// Where and how the update check asks, fixed by start-up before the application runs.
struct UpdateSource {
  // The manifest URL text, with its {{target}} and {{arch}} placeholders.
  std::string endpoint;
  // Base64 of the minisign public-key file that verifies releases.
  std::string pubkey;
  std::chrono::milliseconds timeout{20000};
  // The updater's builder with the application's updater settings (version, signature rule, downgrades).
  // Tests add their own trust store, application directory and restart here.
  std::function<update::UpdaterBuilder()> builder;
};

// A lock for long-running tasks that must exclude each other (update checks and installs): lock() waits
// until the holder lets go; try_lock takes it only when free.
class TaskLock {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  bool m_held = false;
};

using ServerSettings = core::Result<core::ServerConfig, core::ConfigError>;

// The one value of shared state, owned by the application for the life of the process. Tasks that outlive
// a command (the background update checks) hold it weakly when it is shared.
class Shell : public std::enable_shared_from_this<Shell> {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Shell(ServerSettings server, std::string account, std::chrono::steady_clock::time_point started,
        std::shared_ptr<SecretStore> secrets);

  const ServerSettings server;
  const std::string account;
  const std::chrono::steady_clock::time_point started;
  const std::shared_ptr<SecretStore> secrets;
  Locked<core::LinkHolder> links;
  Locked<NotifyLink> notify_link;
  Locked<std::uint32_t> unread{0};
  Locked<std::optional<std::size_t>> chosen_language;
  Locked<std::optional<PendingUpdate>> pending_update;
  // When the page's web process last ended (ms since start), if it did.
  Locked<std::optional<std::uint64_t>> web_process_ended_at;
  // While the page stands stopped (its web process ended again soon and nothing has been loaded since):
  // the address to load it again at.
  Locked<std::optional<std::string>> stopped_page;
  TaskLock update_lock;
  // Set by start-up before the application runs; read by the update check.
  UpdateSource updates;
  // The environment's settings, read once by start-up before the application runs.
  Settings settings;
  SetOncePath crash_dir;
  SetOncePath marker_dir;

  // Whole milliseconds elapsed since `started` (0 if the clock reads earlier).
  std::uint64_t ms_since_start() const;

  // Replaces the monotonic clock that ms_since_start reads.
  void set_clock_for_testing(Clock clock) { m_clock = std::move(clock); }

 private:
  Clock m_clock;
};

}  // namespace larkspin::desktop
