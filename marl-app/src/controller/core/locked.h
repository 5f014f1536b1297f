#pragma once

// A value behind its own mutex, reached only while the mutex is held. The
// controller's shared state (the search, the viewer sides, the pins, the
// library, the caches) is kept in these, each with a lock of its own; the
// lock is held only for short sections and never across a wait.

#include <functional>
#include <mutex>
#include <utility>

namespace marlpdf::controller {

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Calls fn(value) with the lock held for the whole call and returns what
  // fn returns. fn must not reach this object again (the lock is not
  // re-entrant). Any thread.
  template <class F>
  decltype(auto) with(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::invoke(std::forward<F>(fn), value_);
  }

  // A copy of the value, taken under the lock.
  T copy() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace marlpdf::controller
