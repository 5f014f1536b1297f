#include "runtime/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testing/log_capture.h"

namespace marl_core::runtime {
namespace {

// Tests capture a target's lines while the threads of the code under test
// still log through it: a capture that comes or goes must never disturb them.
TEST(LogCapture, ComesAndGoesWhileOtherThreadsLog) {
  constexpr std::string_view kTarget = "marl_core::log_capture_test";
  auto logger = logger_for(kTarget);
  logger->set_level(spdlog::level::info);
  logger->sinks().clear();  // the console need not hold the writers' lines; no thread logs yet
  std::atomic<bool> stop = false;
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      while (!stop.load(std::memory_order_relaxed)) logger->info("line from writer {}", t);
    });
  for (int i = 0; i < 3000; ++i) {
    marl_testing::LogCapture capture(kTarget);
    for (const auto& line : capture.lines()) ASSERT_TRUE(line.starts_with("info line from writer"));
  }
  stop = true;
  writers.clear();

  marl_testing::LogCapture capture(kTarget);
  logger->warn("the last line");
  EXPECT_EQ(capture.count("warning the last line"), 1);
}

}  // namespace
}  // namespace marl_core::runtime
