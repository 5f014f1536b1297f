#pragma once

// An unbounded multi-producer channel between threads: senders never block,
// receivers wait on a condition variable. After `close` every send is a
// silent no-op and receivers get what is left, then nothing.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace marl_core::runtime {

template <typename T>
class Channel {
 public:
  // False when the channel is closed (the value is dropped).
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(value));
    }
    cv_.notify_one();
    cv_any_.notify_one();
    return true;
  }

  // Waits for a value; nothing once the channel is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    return pop_locked();
  }

  // Waits at most `timeout` for a value.
  template <typename Rep, typename Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); });
    return pop_locked();
  }

  // Waits for a value until `stop` is requested.
  std::optional<T> receive(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    std::condition_variable_any cv;
    cv_any_.wait(lock, stop, [&] { return closed_ || !queue_.empty(); });
    return pop_locked();
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    return pop_locked();
  }

  // Every value waiting now, in order; never blocks.
  std::vector<T> drain() {
    std::lock_guard lock(mutex_);
    std::vector<T> out;
    out.reserve(queue_.size());
    for (auto& v : queue_) out.push_back(std::move(v));
    queue_.clear();
    return out;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    cv_.notify_all();
    cv_any_.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::optional<T> pop_locked() {
    if (queue_.empty()) return std::nullopt;
    T v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable_any cv_any_;
  std::deque<T> queue_;
  bool closed_ = false;
};

}  // namespace marl_core::runtime
