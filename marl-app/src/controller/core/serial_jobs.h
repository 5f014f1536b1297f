#pragma once

// A queue of jobs that run one after another on the task pool, in the order
// they were posted. One queue per user file: a save posted after another
// never lands before it, so the file ends up holding the state of the last
// action, not of whichever pool thread happened to finish last.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "controller/core/task_runtime.h"

namespace marlpdf::controller {

// Always owned by a std::shared_ptr: a running queue keeps itself alive.
class SerialJobs : public std::enable_shared_from_this<SerialJobs> {
 public:
  // Queues `job`; when no job of this queue runs, starts one pool job that
  // runs the queue's jobs until it is empty. A job that throws is logged
  // and the next one runs. When the pool drops that job (it stopped, or
  // takes no more jobs), the queued jobs are dropped with it, as the pool
  // drops its own: a job often holds what owns the queue, and kept here it
  // would keep that alive for good. Any thread; never blocks on a running
  // job.
  void post(TaskRuntime& runtime, std::function<void()> job);

 private:
  class Turn;
  void drain();
  void drop_jobs();

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
};

}  // namespace marlpdf::controller
