#pragma once

// Starting other programs: always an argument vector handed to execv, never a
// shell, so a file name with spaces, quotes or '$' stays one argument.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::platform {

struct SpawnError {
  std::string message;  // the system's text
  int code = 0;         // errno
};

// Sets the variable `name` for this process alone, for the libraries in it
// (and the helpers run_and_capture runs for it, which inherit the process's
// own environment): the programs started for the user (spawn_detached,
// spawn_watched) and the workers get started_environment, where it has the
// value the program was started with, or is absent as it was.
void set_for_this_process(const std::string& name, const std::string& value);

// The environment the program was started with: the process's own, less
// what set_for_this_process changed.
std::vector<std::string> started_environment();

// The first executable regular file named `name` in the folders of PATH.
// Relative and empty PATH entries are skipped: they would make the working
// folder decide which program runs.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Starts argv[0] (an absolute path) with the rest as its arguments, detached:
// its own session, standard streams on /dev/null, not waited for and never a
// zombie of ours. Succeeds once the program has been executed; fails with the
// exec error otherwise (missing, not executable, bad format).
std::expected<void, SpawnError> spawn_detached(const std::vector<std::string>& argv);

// How a program started by spawn_watched went while it was watched.
struct WatchedStart {
  bool ended = false;  // it ended within the watch (else it still runs and is
                       // reaped when it ends, never a zombie of ours)
  int exit_code = -1;  // its exit status when it ended; -1 when a signal ended it
};

// Starts argv[0] (an absolute path) as spawn_detached does (its own session,
// standard streams on /dev/null), then watches it for up to `watch`: a
// program that hands its work on and ends (xdg-open) reports how that went.
// Blocks the calling thread for at most `watch`. Fails only when the program
// cannot be started.
std::expected<WatchedStart, SpawnError> spawn_watched(const std::vector<std::string>& argv,
                                                      std::chrono::milliseconds watch);

struct RunResult {
  int exit_code = -1;  // -1 when ended by a signal or killed at the time limit
  std::string output;  // standard output (standard error is dropped)
};

// Runs argv[0] (an absolute path), captures its standard output and waits for
// it, killing it past `limit`. Fails only when it cannot be started.
std::expected<RunResult, SpawnError> run_and_capture(const std::vector<std::string>& argv,
                                                     std::chrono::milliseconds limit);

}  // namespace marl_core::platform
