#pragma once

// The lines one log target writes while the capture lives, as "LEVEL
// message" ("warning failed to save settings: ..."). Header-only; spdlog is
// all it needs.
//
//   marl_testing::LogCapture log("marlpdf::controller");
//   ...
//   EXPECT_EQ(log.count("warning failed to save settings"), 1);

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/logging.h"

namespace marl_testing {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target)
      : logger_(marl_core::runtime::logger_for(target)),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const { return sink_->last_formatted(); }

  // The number of lines that begin with `prefix`.
  int count(std::string_view prefix) const {
    int n = 0;
    for (const auto& line : lines())
      if (std::string_view(line).starts_with(prefix)) ++n;
    return n;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace marl_testing
