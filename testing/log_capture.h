#pragma once

// The lines one log target writes while the capture lives, as "LEVEL
// message" ("warning failed to save settings: ..."). Header-only; spdlog is
// all it needs.
//
//   marl_testing::LogCapture log("marlpdf::controller");
//   ...
//   EXPECT_EQ(log.count("warning failed to save settings"), 1);

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/logging.h"

namespace marl_testing {

// Adds `sink` to the logger of `target` while it lives. A logger's own sink
// list is a plain vector that every thread logging through it reads without a
// lock, so a capture that grew or shrank it while a worker thread or a task of
// the last controller still logged made that thread call through a sink being
// destroyed ("pure virtual method called"). The list is changed once, the
// first time a target is captured, to hold one thread-safe distributing sink;
// captures come and go inside that one under its lock.
class AttachedSink {
 public:
  AttachedSink(std::string_view target, spdlog::sink_ptr sink)
      : hub_(hub_for(target)), sink_(std::move(sink)) {
    hub_->add_sink(sink_);
  }
  ~AttachedSink() { hub_->remove_sink(sink_); }
  AttachedSink(const AttachedSink&) = delete;
  AttachedSink& operator=(const AttachedSink&) = delete;

 private:
  static std::shared_ptr<spdlog::sinks::dist_sink_mt> hub_for(std::string_view target) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<spdlog::sinks::dist_sink_mt>, std::less<>> hubs;
    std::lock_guard lock(mutex);
    if (auto found = hubs.find(target); found != hubs.end()) return found->second;
    auto hub = std::make_shared<spdlog::sinks::dist_sink_mt>();
    marl_core::runtime::logger_for(target)->sinks().push_back(hub);
    hubs.emplace(std::string(target), hub);
    return hub;
  }

  std::shared_ptr<spdlog::sinks::dist_sink_mt> hub_;
  spdlog::sink_ptr sink_;
};

class LogCapture {
 public:
  explicit LogCapture(std::string_view target) : sink_(make_sink()), attached_(target, sink_) {}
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
  static std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> make_sink() {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024);
    sink->set_pattern("%l %v");
    return sink;
  }

  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  AttachedSink attached_;
};

}  // namespace marl_testing
