// How the search loop folds triggers into runs.

#include "controller/search/search_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace marlpdf::controller {
namespace {

using ::testing::ElementsAre;

// A run that records its level and, while `hold` is set, waits inside the
// run until released, so triggers can be sent during it.
class RecordingRun {
 public:
  void operator()(std::uint8_t level) {
    std::unique_lock lock(mutex_);
    levels_.push_back(level);
    running_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !hold_; });
    running_ = false;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    cv_.notify_all();
  }
  void wait_running(std::size_t runs) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return running_ && levels_.size() >= runs; });
  }
  std::vector<std::uint8_t> levels() {
    std::lock_guard lock(mutex_);
    return levels_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::uint8_t> levels_;
  bool hold_ = false;
  bool running_ = false;
};

TEST(SearchLoop, TriggersQueuedBeforeTheLoopWakesGiveOneRunAtTheirHighestLevel) {
  TriggerChannel triggers;
  for (std::uint8_t level : {0, 2, 1}) triggers.send(level);
  triggers.close();
  std::vector<std::uint8_t> runs;
  run_search_loop(triggers, [&](std::uint8_t level) { runs.push_back(level); });
  EXPECT_THAT(runs, ElementsAre(2));
}

TEST(SearchLoop, TriggersSentDuringARunGiveExactlyOneMoreRun) {
  struct Case {
    std::vector<std::uint8_t> during;
    std::uint8_t next;
  };
  const Case cases[] = {{{0}, 0}, {{1, 0, 1}, 1}, {{0, 0, 2, 0, 1}, 2}};
  for (const auto& c : cases) {
    TriggerChannel triggers;
    RecordingRun run;
    run.hold();
    std::jthread loop([&] { run_search_loop(triggers, std::ref(run)); });
    triggers.send(1);
    run.wait_running(1);
    for (auto level : c.during) triggers.send(level);
    run.release();
    triggers.close();
    loop.join();
    EXPECT_THAT(run.levels(), ElementsAre(1, c.next));
  }
}

TEST(SearchLoop, EndsOnAClosedEmptyChannelAndLaterSendsAreDropped) {
  TriggerChannel triggers;
  triggers.close();
  int runs = 0;
  run_search_loop(triggers, [&](std::uint8_t) { ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(triggers.send(2));
  EXPECT_FALSE(next_trigger_level(triggers));
}

TEST(SearchLoop, ARunThatThrowsDoesNotEndTheLoop) {
  TriggerChannel triggers;
  triggers.send(2);
  std::vector<std::uint8_t> runs;
  std::jthread loop([&] {
    run_search_loop(triggers, [&](std::uint8_t level) {
      runs.push_back(level);
      if (runs.size() == 1) {
        triggers.send(0);
        throw std::runtime_error("boom");
      }
      triggers.close();
    });
  });
  loop.join();
  EXPECT_THAT(runs, ElementsAre(2, 0));
}

// What the searches left behind is given back once they are done: one call
// after the last run of a burst, none between runs that follow each other,
// none for a loop that never ran, and none when the channel closes.
TEST(SearchLoop, IdleIsCalledOnceAfterTheLastRunOfABurst) {
  TriggerChannel triggers;
  std::vector<std::string> calls;
  triggers.send(2);
  run_search_loop(
      triggers,
      [&](std::uint8_t level) {
        calls.push_back("run " + std::to_string(level));
        // A trigger sent during the run, as a newer submit sends it: the next
        // run follows without an idle call between.
        if (calls.size() == 1) triggers.send(1);
      },
      [&] {
        calls.push_back("idle");
        if (std::ranges::count(calls, std::string("idle")) == 1) {
          triggers.send(0);
        } else {
          triggers.close();
        }
      },
      std::chrono::milliseconds(1));
  EXPECT_THAT(calls, ElementsAre("run 2", "run 1", "idle", "run 0", "idle"));
}

TEST(SearchLoop, IdleIsNotCalledWithoutARunNorWhenTheChannelCloses) {
  {
    TriggerChannel triggers;
    int idle = 0;
    std::jthread loop([&] {
      run_search_loop(triggers, [](std::uint8_t) {}, [&] { ++idle; }, std::chrono::hours(1));
    });
    triggers.close();
    loop.join();
    EXPECT_EQ(idle, 0);
  }
  {
    TriggerChannel triggers;
    triggers.send(2);
    int idle = 0;
    int runs = 0;
    run_search_loop(
        triggers,
        [&](std::uint8_t) {
          ++runs;
          triggers.close();
        },
        [&] { ++idle; }, std::chrono::hours(1));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(idle, 0);
  }
}

}  // namespace
}  // namespace marlpdf::controller
