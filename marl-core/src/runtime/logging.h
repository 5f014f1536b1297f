#pragma once

// One spdlog logger per target, named after the namespace that writes
// ("marl_core::db", "marl_core::worker", ...), so a log line's target says
// where it came from. Loggers share the process's sinks: whatever the program
// entry installs (log file, stderr) receives every target's lines.

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace marl_core::runtime {

// Returns the logger of `target`, creating it on first use with the default
// logger's sinks and level. Thread-safe.
std::shared_ptr<spdlog::logger> logger_for(std::string_view target);

}  // namespace marl_core::runtime
