#pragma once

// The monotonic clock the indexer's time rules read (settling, periodic
// rescans, throttled progress). Tests hand in a clock they move by hand, so
// that those rules run without waiting for real time.

#include <atomic>
#include <chrono>
#include <memory>

namespace marl_core::indexer {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};

// Stands still until moved.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Instant start = Instant{} + std::chrono::hours(1)) : ticks_(start.time_since_epoch().count()) {}
  Instant now() const override { return Instant(Duration(ticks_.load())); }
  void advance(Duration d) { ticks_ += d.count(); }

 private:
  std::atomic<Duration::rep> ticks_;
};

std::shared_ptr<Clock> steady_clock();

}  // namespace marl_core::indexer
