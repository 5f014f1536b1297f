#pragma once

// A wake-up signal that keeps one permit: a notify while nobody waits makes
// the next wait return at once, so a signal is never lost.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace marl_core::indexer {

class WakeSignal {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      permit_ = true;
      ++notifies_;
    }
    cv_.notify_one();
  }

  // True when woken by a notify (the permit is used up), false on time-out.
  template <typename Rep, typename Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    bool woken = cv_.wait_for(lock, timeout, [&] { return permit_; });
    permit_ = false;
    return woken;
  }

  bool has_permit() const {
    std::lock_guard lock(mutex_);
    return permit_;
  }

  // How many notifies there were, also those whose permit is used up.
  std::uint64_t notifies() const {
    std::lock_guard lock(mutex_);
    return notifies_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
  std::uint64_t notifies_ = 0;
};

}  // namespace marl_core::indexer
