#pragma once

// The worker process's side of the pipes: read one request frame from
// standard input, hand it to the dispatcher, write the reply frame to
// standard output, repeat, until the input ends, a frame is bad, a reply
// cannot be written, or the parent process is gone.

#include <cstdint>
#include <optional>
#include <string_view>

namespace marl_core::worker {

// Serves requests on standard input/output until the loop ends; returns the
// process's exit status: 0 whenever the loop ran, non-zero only when the
// parent watch could not be started (nothing was read then).
// When MARLPDF_PARENT_PID names a process, a detached thread ends this
// process with status 0 as soon as that process is gone.
int worker_main();

// Serves frames from `in_fd`, answering on `out_fd`, until the loop ends.
// Log lines go to the "marl_core::worker" logger.
void run_worker_loop(int in_fd, int out_fd);

// MARLPDF_PARENT_PID's value as a process id: decimal digits with one
// optional leading '+', at most 4294967295; none for anything else.
std::optional<std::uint32_t> parse_parent_pid(std::string_view text);

// Waits until process `pid` is gone, then ends this process with status 0
// at once (a request in progress is abandoned). Never returns.
[[noreturn]] void watch_parent_process(std::uint32_t pid);

}  // namespace marl_core::worker
