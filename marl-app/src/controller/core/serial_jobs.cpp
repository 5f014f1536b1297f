#include "controller/core/serial_jobs.h"

namespace marlpdf::controller {

// The queue's turn on the pool: drains the queue when the pool runs it, and
// drops the queued jobs when the pool destroys it unrun.
class SerialJobs::Turn {
 public:
  explicit Turn(std::shared_ptr<SerialJobs> queue) : queue_(std::move(queue)) {}
  ~Turn() {
    if (!ran_) queue_->drop_jobs();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  void run() {
    ran_ = true;
    queue_->drain();
  }

 private:
  std::shared_ptr<SerialJobs> queue_;
  bool ran_ = false;
};

void SerialJobs::post(TaskRuntime& runtime, std::function<void()> job) {
  if (!job) return;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (running_) return;
    running_ = true;
  }
  // Shared: the pool's job must be copyable.
  runtime.spawn([turn = std::make_shared<Turn>(shared_from_this())] { turn->run(); });
}

void SerialJobs::drop_jobs() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
    running_ = false;
  }
  // Destroyed unlocked: what a job held may post again.
}

void SerialJobs::drain() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) {
        running_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    TaskRuntime::run_guarded(job);
  }
}

}  // namespace marlpdf::controller
