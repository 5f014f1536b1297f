#pragma once

// The controller's pool for short tasks and blocking jobs (saving a file,
// recycling a worker, clearing the index, applying settings for a folder
// task). Long loops run on std::jthreads of their own, not here.
//
// Jobs are spawned and not waited for. A job that throws is logged as
// "task aborted: {}" and the pool carries on. After shutdown() new jobs are
// dropped, so a late spawn from a closing task is harmless.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace asio {
class thread_pool;
}

namespace marlpdf::controller {

class TaskRuntime {
 public:
  // `threads` 0: one per logical processor, at least 4.
  explicit TaskRuntime(std::size_t threads = 0);
  // Shuts down (see shutdown()).
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs `job` on a pool thread later. Any thread.
  void spawn(std::function<void()> job);

  // Takes no more jobs, lets the running ones finish, drops the queued ones
  // (destroying what they captured) and joins the pool's threads. Called by
  // the owner, never from a pool thread. Safe to call again.
  void shutdown();

  // Whether the calling thread is one of the pool's.
  bool on_pool_thread() const;

  // Runs `job` on the calling thread; an exception is logged as "task
  // aborted: {}" and goes no further. What every pool job runs in.
  static void run_guarded(const std::function<void()>& job);

 private:
  std::mutex mutex_;
  std::unique_ptr<asio::thread_pool> pool_;
};

}  // namespace marlpdf::controller
