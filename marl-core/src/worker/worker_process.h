#pragma once

// One worker child process as the application sees it: a copy of our own
// executable started with "--worker", one request/reply exchange at a time
// under a deadline, and replacement of the child by a fresh one.
//
// All calls block. The caller holds the worker exclusively (see WorkerPool)
// for an exchange, a respawn and the memory check that follows; only the
// watchdog thread touches the child concurrently, and only through the child
// handle's mutex, which is never held during pipe I/O.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "mem/process_memory.h"
#include "platform/unique_fd.h"
#include "worker/child_process.h"
#include "worker/protocol.h"

namespace marl_core::worker {

// The child process behind a guard shared by the exchange and its watchdog.
struct ChildHandle {
  std::mutex mutex;
  ChildProcess process;
};

// Kills the child when an exchange outlives its deadline. One long-lived
// thread per worker, armed at the start of each exchange and disarmed at its
// end, so an exchange costs no thread start-up; disarm() reports whether the
// deadline passed while armed, and after it returns the watchdog cannot touch
// the child again until the next arm(), so a late kill never hits a newer
// child.
class Watchdog {
 public:
  explicit Watchdog(std::shared_ptr<ChildHandle> child);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void arm(std::chrono::seconds timeout);
  // Returns whether the watchdog killed the child since arm().
  bool disarm();

 private:
  void run(std::stop_token stop);

  std::shared_ptr<ChildHandle> child_;
  std::mutex mutex_;
  std::condition_variable_any cv_;
  bool armed_ = false;
  bool fired_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline_;  // none: no deadline
  // The instant the thread sleeps until, while it does.
  std::optional<std::chrono::steady_clock::time_point> waiting_until_;
  std::jthread thread_;
};

class WorkerProcess {
 public:
  WorkerProcess(std::filesystem::path exe_path, SpawnedChild child);
  // Closes both pipe ends without killing the child: it sees its input end
  // and exits by itself; it is reaped in the background.
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  const std::filesystem::path& exe_path() const { return exe_path_; }
  // Process id of the current child (for logs and tests).
  pid_t child_pid();
  // Working set of the current child; nothing when it cannot be read.
  std::optional<std::uint64_t> child_rss_bytes();
  // Kills the current child now (SIGKILL), also while an exchange runs on
  // another thread: that exchange then fails at once. Takes only the child's
  // guard, so any thread may call it.
  void kill_child();

  // Set when the child is spawned; the memory check reads and moves it.
  std::chrono::steady_clock::time_point last_memory_check;

  // Whether the last call_worker failed because its request could not be
  // written (a broken pipe: the child had ended, or ended while reading it).
  // The child never ran that request, so a new child may be given it.
  bool last_request_unsent() const { return last_request_unsent_; }

 private:
  friend std::expected<void, SpawnError> respawn_worker_process(WorkerProcess& worker);
  friend std::expected<WorkerResponse, std::string> call_worker(WorkerProcess& worker,
                                                               std::span<const std::uint8_t> body,
                                                               std::chrono::seconds timeout);

  std::filesystem::path exe_path_;
  std::shared_ptr<ChildHandle> child_;
  platform::UniqueFd stdin_;
  platform::UniqueFd stdout_;
  Watchdog watchdog_;
  // The last reply's frame, kept so that the next page image is read into
  // memory that is mapped already (dropped when a reply made it large).
  records::Bytes reply_frame_;
  bool last_request_unsent_ = false;
};

// The address-space limit (RLIMIT_AS) each worker gets at spawn, so that a
// file that makes PDFium or a model allocate without end fails that request
// (an allocation error, or a crash after which the worker is replaced)
// instead of pushing the machine into swap: half the machine's memory, at
// most 8 GiB and at least 2 GiB (8 GiB when the memory is unknown).
// `override_mib` is MARLPDF_WORKER_MEMORY_LIMIT_MB's value: a positive
// decimal number of MiB replaces the computed limit (for tests); anything
// else is ignored.
std::uint64_t worker_address_space_limit(const std::optional<mem::MemoryStatus>& status,
                                         const char* override_mib);

// Starts `exe_path --worker` with MARLPDF_PARENT_PID set to our pid, standard
// input and output on fresh pipes and standard error inherited, and limits
// its address space (worker_address_space_limit; not in builds with
// AddressSanitizer, whose shadow memory needs terabytes of address space).
// Returns the operating system's error when the process cannot be created.
std::expected<std::unique_ptr<WorkerProcess>, SpawnError> spawn_worker_process(
    const std::filesystem::path& exe_path);

// Kills and reaps the current child, then starts a new one from the same
// executable. On failure the old (dead) child and pipes stay, so the next
// exchange fails at once and its caller tries again.
std::expected<void, SpawnError> respawn_worker_process(WorkerProcess& worker);

// One exchange: writes the request frame, reads and decodes the reply frame.
// The deadline covers the whole exchange. Error texts:
//   "Failed to send to worker: {}"            (over the frame limit, or a write error)
//   "Failed to recv from worker (crashed?): {}" (read error, oversized or undecodable reply)
//   "Worker did not answer within {}s; killed" (the deadline passed first)
// A reply that was complete just as the deadline passed is still returned;
// the killed child is then replaced at once.
std::expected<WorkerResponse, std::string> call_worker(WorkerProcess& worker,
                                                       std::span<const std::uint8_t> body,
                                                       std::chrono::seconds timeout);

// The deadline of a request in whole seconds, growing with the work: file
// sizes (read now, links followed) for Extract and ReadInfo, page counts for
// Ocr and Figures, fixed for the rest.
std::uint32_t worker_request_timeout_secs(const WorkerRequest& req);

// The deadline the pool gives a request unless told otherwise: the one above,
// several times longer in the sanitizer build, whose instrumented code runs
// several times slower.
std::uint32_t default_request_timeout_secs(const WorkerRequest& req);

}  // namespace marl_core::worker
