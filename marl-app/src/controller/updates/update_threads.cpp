/*
 * Runs update work on detached threads and keeps a count of those still running under a mutex. A
 * stop raises a shared atomic flag, sleeps until the count is back to zero, and then lowers the
 * flag.
 */
#include "controller/updates/update_threads.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace marlpdf::controller {

namespace {

struct UpdateThreads {
  std::atomic<bool> stop = false;
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};

// Never destroyed: a thread that ends during the process's exit still finds
// its counter.
UpdateThreads& threads() {
  static auto* state = new UpdateThreads();
  return *state;
}

void count_end() {
  UpdateThreads& t = threads();
  {
    std::lock_guard lock(t.mutex);
    --t.running;
  }
  t.ended.notify_all();
}

}  // namespace

const std::atomic<bool>* update_stop_flag() { return &threads().stop; }

void start_update_thread(std::function<void()> body) {
  UpdateThreads& t = threads();
  {
    std::lock_guard lock(t.mutex);
    // Counted before the thread exists, so a stop that begins right after this call already waits
    // for it; the catch below takes the count back.
    ++t.running;
  }
  try {
    std::thread([body = std::move(body)] {
      body();
      count_end();
    }).detach();
  } catch (...) {
    count_end();
    throw;
  }
}

void stop_update_threads() {
  UpdateThreads& t = threads();
  t.stop = true;
  {
    std::unique_lock lock(t.mutex);
    t.ended.wait(lock, [&] { return t.running == 0; });
  }
  t.stop = false;
}

}  // namespace marlpdf::controller
