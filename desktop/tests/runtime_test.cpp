// The task runtime: workers run queued tasks in order, blocking calls get named threads of their own.
#include "tasks/runtime.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>

namespace larkspin::desktop {
namespace {

// Reads the name of whichever thread calls it, so a test has to call it inside the task. The
// zeroed buffer is larger than the 16 bytes Linux allows a thread name, and it stays a valid empty
// string if the lookup fails.
std::string thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(TaskRuntime, OneWorkerRunsTasksInTheOrderQueuedOffTheCallingThread) {
  std::vector<int> order;
  std::mutex mutex;
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> off_caller{true};
  {
    // The runtime is declared after the data its tasks capture by reference and lives in an inner
    // scope, so it is gone before the vector is read below without the lock.
    TaskRuntime runtime(1);
    for (int i = 0; i < 20; ++i) {
      // `i` is captured by copy because the loop moves on before a queued task runs; by reference,
      // tasks would record a later value.
      runtime.spawn([&, i] {
        if (std::this_thread::get_id() == caller) off_caller = false;
        std::lock_guard<std::mutex> guard(mutex);
        order.push_back(i);
      });
    }
  }  // the destructor runs what was queued
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(off_caller);
}

TEST(TaskRuntime, WorkersCarryTheirName) {
  std::promise<std::string> seen;
  TaskRuntime runtime(2, "task-worker");
  runtime.spawn([&] { seen.set_value(thread_name()); });
  EXPECT_EQ(seen.get_future().get(), "task-worker");
}

TEST(TaskRuntime, ABlockedTaskDoesNotHoldUpTheOtherWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> second_ran;
  TaskRuntime runtime(2);
  // This task occupies one of the two workers until the release. With a single worker the second
  // task would never start, and the bounded wait below would report a timeout instead of hanging.
  runtime.spawn([released] { released.wait(); });
  runtime.spawn([&] { second_ran.set_value(); });
  // An EXPECT, not an ASSERT: an early return would skip the release and leave the first task
  // blocked while the runtime is being destroyed.
  EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  release.set_value();
}

TEST(TaskRuntime, BlockingCallsRunOnAFreshNamedThreadThatCanBeLeftBehind) {
  // Shared pointers, captured by value, because the thread is never joined here and may still use
  // these objects after the test body has returned.
  auto name = std::make_shared<std::promise<std::string>>();
  auto never = std::make_shared<std::promise<void>>();
  std::thread::id caller = std::this_thread::get_id();
  auto other_thread = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(TaskRuntime::spawn_blocking("blocking-call",
                                        [name, never, caller, other_thread] {
                                          *other_thread = std::this_thread::get_id() != caller;
                                          // Set after `other_thread` is stored, so once the test
                                          // has the name it also sees that flag.
                                          name->set_value(thread_name());
                                          // Stands for a call that does not answer: the thread stays blocked.
                                          never->get_future().wait_for(std::chrono::seconds(30));
                                        })
                .failure(),
            std::nullopt);
  auto answer = name->get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "blocking-call");
  EXPECT_TRUE(*other_thread);
  never->set_value();
}

}  // namespace
}  // namespace larkspin::desktop
