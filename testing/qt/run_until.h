// Spins the calling thread's event loop until a condition holds.
#pragma once

#include <chrono>
#include <functional>

namespace marl_testing {

// Processes events until `done()` is true or `timeout` has passed; returns
// whether `done()` held. `done` is checked before the first wait, so a
// condition that already holds returns at once.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the application's event loop until something ends it, or ends it
// with 7 after `limit`; returns the loop's exit code. For code under test
// that is expected to end the loop by itself (or to leave it running).
int run_event_loop(std::chrono::milliseconds limit);

// Processes the events already posted (queued calls, deferred deletes)
// without waiting for new ones.
void drain_events();

}  // namespace marl_testing
