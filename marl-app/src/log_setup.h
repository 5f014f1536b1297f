#pragma once

// Log set-up of the marlpdf processes: the shared line format
//   2026-12-17T12:00:00.123456Z  WARN marl_core::worker: message key=value
// (UTC, six fractional digits, level right-aligned in five characters, the
// target, no colours, no thread or source details) and the filter rule.

#include <spdlog/common.h>
#include <spdlog/formatter.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlpdf::logs {

// A default level and per-target levels, as given in SPDLOG_LEVEL
// ("warn", "info,marl_core::worker=debug").
struct LogFilter {
  spdlog::level::level_enum default_level = spdlog::level::warn;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets;
  friend bool operator==(const LogFilter&, const LogFilter&) = default;
};

// Parses a directive list; none when it is empty or any directive is
// malformed. Targets not named keep `default_level` unless a bare level
// directive sets another.
std::optional<LogFilter> parse_log_filter(std::string_view text,
                                          spdlog::level::level_enum default_level);

// SPDLOG_LEVEL when it is set and parses, else the single directive "warn".
LogFilter worker_log_filter();
// The same with the default "info".
LogFilter gui_log_filter();

// The line format above.
std::unique_ptr<spdlog::formatter> make_line_formatter();

// Worker mode: appends to "marlpdf-worker.log" in the log folder of the
// application data folder (created when missing); falls back to standard
// error when any step fails. Never writes to standard output, which carries
// the worker protocol. Never fails; call once, before the first log line.
void init_worker_logging();

// The window-less modes: the main process writes no log at all (the
// workers it starts keep their own log file).
void init_silent_logging();

// Keeps one old generation of each log in `log_folder`: "marlpdf.log"
// becomes "marlpdf.old.log" and "marlpdf-worker.log" becomes
// "marlpdf-worker.old.log", each replacing an older copy. Errors are ignored.
void rotate_logs(const std::filesystem::path& log_folder);

// Desktop application: rotates the logs and writes a fresh "marlpdf.log";
// falls back to coloured console lines (plain when NO_COLOR is set) at the
// level of SPDLOG_LEVEL, "error" when it yields nothing. Never fails; call
// once, after the instance lock was taken.
void init_gui_logging();

}  // namespace marlpdf::logs
