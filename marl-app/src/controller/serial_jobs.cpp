/*
 * Runs posted jobs one at a time, in the order they were posted, through a single drain task that
 * ends when the queue is empty.
 */
#include "controller/serial_jobs.h"

namespace marlpdf::controller {

void SerialJobs::post(TaskRuntime& runtime, std::function<void()> job) {
  if (!job) return;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (running_) return;
    running_ = true;
  }
  runtime.spawn([self = shared_from_this()] { self->drain(); });
}

void SerialJobs::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      // The empty check and clearing running_ share one lock, so a job posted meanwhile is either
      // seen here or starts a new drain.
      if (jobs_.empty()) {
        running_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs outside the lock, so a job may itself post another.
    TaskRuntime::run_guarded(job);
  }
}

}  // namespace marlpdf::controller
