#pragma once

// Helpers of the controller's tests around its tasks: a folder picker that
// answers from a script, and a wait for every job spawned on the task pool.
// Header-only; the test links libmarlpdf_gui.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/core/handle.h"
#include "controller/settings/folders.h"
#include "testing/qt/run_until.h"

namespace marl_testing {

// Answers every question at once with the next scripted answer (none once
// the script has run out), and keeps the titles and start folders it was
// asked with.
class ScriptedPicker : public marlpdf::controller::FolderPicker {
 public:
  explicit ScriptedPicker(std::deque<std::optional<std::filesystem::path>> answers)
      : answers_(std::move(answers)) {}
  void pick(const std::string& title, const std::optional<std::filesystem::path>& start,
            Answer answer) override {
    titles.push_back(title);
    starts.push_back(start);
    std::optional<std::filesystem::path> next;
    if (!answers_.empty()) {
      next = answers_.front();
      answers_.pop_front();
    }
    answer(next);
  }
  std::vector<std::string> titles;
  std::vector<std::optional<std::filesystem::path>> starts;

 private:
  std::deque<std::optional<std::filesystem::path>> answers_;
};

// Waits until every job spawned on the controller's task pool so far has
// ended (one job on each pool thread at once can only run once the earlier
// ones are done), then runs the posts they made to the window.
inline void settle_pool(const marlpdf::controller::ControllerHandle& h) {
  const unsigned threads = std::max(4u, std::thread::hardware_concurrency());
  struct Barrier {
    std::mutex m;
    std::condition_variable cv;
    unsigned arrived = 0, left = 0;
  };
  auto b = std::make_shared<Barrier>();
  for (unsigned i = 0; i < threads; ++i)
    h.runtime->spawn([b, threads] {
      std::unique_lock lock(b->m);
      ++b->arrived;
      b->cv.notify_all();
      b->cv.wait_for(lock, std::chrono::seconds(20), [&] { return b->arrived >= threads; });
      ++b->left;
      b->cv.notify_all();
    });
  std::unique_lock lock(b->m);
  b->cv.wait_for(lock, std::chrono::seconds(30), [&] { return b->left >= threads; });
  lock.unlock();
  drain_events();
}

// The search triggers sent on `triggers` so far, in order.
inline std::vector<std::uint8_t> drain_triggers(marlpdf::controller::TriggerChannel& triggers) {
  std::vector<std::uint8_t> sent;
  while (auto t = triggers.try_receive()) sent.push_back(*t);
  return sent;
}

}  // namespace marl_testing
