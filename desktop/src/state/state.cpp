/*
 * Holds the process-wide quitting flag and the working parts of the shared state. TaskLock keeps
 * its mutex just long enough to read or change a flag, so while one thread owns the lock for a
 * long task, try_lock can still answer at once.
 */
#include "state/state.hpp"

namespace larkspin::desktop {

std::atomic<bool> QUITTING{false};

bool SetOncePath::set(std::filesystem::path path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_path) return false;
  m_path = std::move(path);
  return true;
}

std::optional<std::filesystem::path> SetOncePath::get() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_path;
}

SecretStore::SecretStore(std::shared_ptr<platform::Keychain> chain, std::string service_name,
                         std::chrono::nanoseconds call_timeout)
    : keychain(std::move(chain)), service(std::move(service_name)), timeout(call_timeout) {}

void TaskLock::lock() {
  std::unique_lock<std::mutex> guard(m_mutex);
  // The flag is tested again after each wake-up, since another thread may take the lock between
  // the notification and this thread running.
  m_free.wait(guard, [this] { return !m_held; });
  m_held = true;
}

bool TaskLock::try_lock() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_held) return false;
  m_held = true;
  return true;
}

void TaskLock::unlock() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = false;
  }
  m_free.notify_one();
}

Shell::Shell(ServerSettings server_settings, std::string account_text,
             std::chrono::steady_clock::time_point start, std::shared_ptr<SecretStore> store)
    : server(std::move(server_settings)),
      account(std::move(account_text)),
      started(start),
      secrets(std::move(store)),
      m_clock([] { return std::chrono::steady_clock::now(); }) {}

std::uint64_t Shell::ms_since_start() const {
  auto elapsed = m_clock() - started;
  // A negative count cast to unsigned would become a huge time. Fractions are dropped: 1.9 ms
  // gives 1.
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace larkspin::desktop
