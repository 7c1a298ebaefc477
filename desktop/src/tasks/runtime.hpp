// The shell's task runtime: a small pool of worker threads for short tasks, and the pool for blocking work,
// a fresh detached thread for each task that waits (a keychain call and its time-out, the update lock, an
// update check or download) or for a call that may never return. No wait holds a worker: two long waits
// would otherwise hold up every task queued behind them. Results go back to the main thread through the
// application's post_to_main.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop {

class TaskRuntime {
 public:
  // Starts `workers` threads named `name`.
  explicit TaskRuntime(std::size_t workers = 2, std::string name = "task-worker");
  // Runs the tasks already queued, then joins the workers.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues `task` for a worker; tasks start in the order queued. Safe from any thread.
  void spawn(std::function<void()> task);

  // Runs `task`, which waits, on a thread of the pool for blocking work: a fresh detached thread named
  // `name`, never a worker. When no thread can be started the process ends (logged first, then aborted, so
  // the crash hook records it).
  void spawn_waiting(const std::string& name, std::function<void()> task);

  // Runs `work` on a fresh detached thread named `name`, for a call that may block for good; the caller
  // waits for its answer as long as it chooses and may leave it behind. Returns the reason when the thread
  // could not be started.
  static core::Status spawn_blocking(const std::string& name, std::function<void()> work);

 private:
  void worker_main();

  std::string m_name;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

}  // namespace larkspin::desktop
