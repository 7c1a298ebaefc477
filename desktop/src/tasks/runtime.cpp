/*
 * Runs short tasks on a fixed set of worker threads and gives each waiting task a detached thread
 * of its own. Short tasks pass through one deque guarded by one mutex; a condition variable wakes
 * the workers, and the destructor sets the stop flag under that same mutex. Both kinds of thread
 * set their name and crash reporting before they run a task.
 */
#include "tasks/runtime.hpp"

#include <pthread.h>

#include <cstdlib>
#include <system_error>

#include "crash/panic_hook.hpp"
#include "log/log.hpp"

namespace larkspin::desktop {

namespace {

// Thread names are cut to the 15 bytes the system keeps.
void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace

TaskRuntime::TaskRuntime(std::size_t workers, std::string name) : m_name(std::move(name)) {
  for (std::size_t i = 0; i < workers; ++i) m_workers.emplace_back([this] { worker_main(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queue.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void TaskRuntime::worker_main() {
  name_this_thread(m_name);
  prepare_thread_for_crash_reports();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // An empty queue here means the wait ended because of m_stopping, so a worker leaves only
      // once the queue is drained.
      if (m_queue.empty()) return;
      task = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Runs with the mutex released, so other workers can take tasks meanwhile and the task itself
    // may call spawn.
    task();
  }
}

void TaskRuntime::spawn_waiting(const std::string& name, std::function<void()> task) {
  if (core::Status started = spawn_blocking(name, std::move(task)); !started) {
    log_line("the pool for blocking work could not start a thread: " + started.error());
    std::abort();
  }
}

core::Status TaskRuntime::spawn_blocking(const std::string& name, std::function<void()> work) {
  try {
    std::thread thread([name, work = std::move(work)] {
      name_this_thread(name);
      prepare_thread_for_crash_reports();
      work();
    });
    thread.detach();
  } catch (const std::system_error& error) {
    return core::fail(error.what());
  }
  return core::Done{};
}

}  // namespace larkspin::desktop
