#pragma once

// The threads of the update check and the update install. Each is started
// detached and counted while it runs, so that the GUI's stop can end their
// transfers and wait for them: a thread still inside the HTTP client, the
// staging folder or the log while the process's static objects are
// destroyed can crash the exit, and one that stages an update after the stop
// looked for it would leave a staged update nobody applies.

#include <atomic>
#include <functional>

namespace marlpdf::controller {

// The flag the update threads' transfers watch (UpdateEndpoint::stop): it is
// raised only while stop_update_threads runs. Lives as long as the process.
const std::atomic<bool>* update_stop_flag();

// Starts `body` on a new detached thread, counted until it returns. Throws
// std::system_error when no thread can be made (nothing is counted then).
// Any thread.
void start_update_thread(std::function<void()> body);

// Raises the stop flag, waits until every update thread has returned (each
// transfer ends within about a second; unpacking a downloaded release runs
// to its end), then lowers the flag again. The GUI's stop calls it after the
// event loop, before it looks for a staged update. Any thread but an update
// thread.
void stop_update_threads();

}  // namespace marlpdf::controller
