// The shell's managed state and the process-wide quitting flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "larkspin/core/config.hpp"
#include "larkspin/core/link_holder.hpp"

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

// The keychain store's settings. Its operations arrive with the secret commands; until then it holds only
// what start-up gives it.
struct SecretStore {
  std::string service;
  std::chrono::milliseconds call_timeout{10000};
};

// An update found by a check, waiting for the install command. Filled by the updater.
struct PendingUpdate {
  std::string version;
};

// A lock for long-running tasks that must exclude each other without blocking a thread: try_lock either
// takes it or tells the task to wait and try again later.
class TaskLock {
 public:
  bool try_lock();
  void unlock();

 private:
  std::atomic<bool> m_held{false};
};

using ServerSettings = core::Result<core::ServerConfig, core::ConfigError>;

// The one value of shared state, owned by the application for the life of the process.
class Shell {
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
  TaskLock update_lock;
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
