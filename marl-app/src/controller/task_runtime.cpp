/*
 * Wraps an asio thread pool whose pointer doubles as the open flag: spawn posts only while it is
 * set, and shutdown takes it away under the same mutex.
 */
#include "controller/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <thread>

#include "runtime/logging.h"

namespace marlpdf::controller {
namespace {

thread_local const TaskRuntime* current_runtime = nullptr;

std::size_t default_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; that becomes 4 as well, while 16
  // stays 16.
  return n < 4 ? 4 : n;
}

}  // namespace

TaskRuntime::TaskRuntime(std::size_t threads)
    : pool_(std::make_unique<asio::thread_pool>(threads == 0 ? default_threads() : threads)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::function<void()> job) {
  if (!job) return;
  std::lock_guard lock(mutex_);
  if (!pool_) return;
  asio::post(*pool_, [this, job = std::move(job)] {
    current_runtime = this;
    // Exceptions end inside run_guarded, so the marker is cleared even after a job throws.
    run_guarded(job);
    current_runtime = nullptr;
  });
}

void TaskRuntime::shutdown() {
  std::unique_ptr<asio::thread_pool> pool;
  {
    std::lock_guard lock(mutex_);
    // Moved out so that join runs without the mutex; a running job that calls spawn would
    // otherwise block on it and never finish.
    pool = std::move(pool_);
  }
  if (!pool) return;
  pool->stop();
  pool->join();
  // The destructor drops the jobs that never ran.
  pool.reset();
}

void TaskRuntime::run_guarded(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& e) {
    marl_core::runtime::logger_for("marlpdf::controller")->warn("task aborted: {}", e.what());
  } catch (...) {
    marl_core::runtime::logger_for("marlpdf::controller")->warn("task aborted: unknown error");
  }
}

bool TaskRuntime::on_pool_thread() const { return current_runtime == this; }

}  // namespace marlpdf::controller
