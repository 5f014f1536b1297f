#include "controller/core/serial_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace marlpdf::controller {
namespace {

TEST(SerialJobs, RunsJobsOneAfterAnotherInTheOrderPosted) {
  TaskRuntime runtime(4);
  auto queue = std::make_shared<SerialJobs>();
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> ran;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 200; ++i) {
    queue->post(runtime, [&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard lock(mutex);
        ran.push_back(i);
      }
      running.fetch_sub(1);
      done.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() == 200; }))
        << ran.size() << " of 200 jobs ran";
  }
  runtime.shutdown();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(overlapped);
}

// A job usually holds what owns the queue (the controller's handle holds
// the queue of its saves). A job that can no longer run, because the pool
// stopped before the queue's turn or stops taking jobs, is dropped like any
// job the pool drops; kept in the queue, it kept the queue and everything
// the handle holds (the index's connections among them) alive for good.
TEST(SerialJobs, JobsThePoolWillNotRunAreDropped) {
  struct Owner {
    std::shared_ptr<SerialJobs> saves = std::make_shared<SerialJobs>();
  };
  enum class When { AfterTheStop, QueuedAtTheStop };
  for (const When when : {When::AfterTheStop, When::QueuedAtTheStop}) {
    SCOPED_TRACE(when == When::AfterTheStop ? "posted after the stop" : "queued at the stop");
    TaskRuntime runtime(1);
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> watch = owner;
    bool ran = false;

    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool release = false;
    std::thread stopper;
    if (when == When::QueuedAtTheStop) {
      // The pool's one thread is busy, so the queue's turn comes after the
      // stop has begun: it never comes.
      runtime.spawn([&] {
        std::unique_lock lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
      });
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return busy; });
    } else {
      runtime.shutdown();
    }
    owner->saves->post(runtime, [owner, &ran] { ran = true; });
    if (when == When::QueuedAtTheStop) {
      stopper = std::thread([&] { runtime.shutdown(); });
      // The stop waits for the running job; let it end.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      {
        std::lock_guard lock(mutex);
        release = true;
      }
      changed.notify_all();
      stopper.join();
    }
    owner.reset();
    // Queued at the stop, the job runs only if the stop came after the busy
    // job ended; either way nothing may hold the owner.
    if (when == When::AfterTheStop) EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired()) << "the dropped job still holds its owner";
  }
}

}  // namespace
}  // namespace marlpdf::controller
