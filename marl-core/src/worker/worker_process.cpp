/*
 * Runs one worker child and the timed exchanges with it. Spawning and respawning share one path
 * that starts the executable, passes on the parent's pid and limits the address space. For a
 * request, call_worker arms the watchdog, writes a frame, reads and decodes the reply, then
 * disarms; a thread that lives as long as the worker kills the child if the deadline comes first.
 * The two threads share the child under the ChildHandle mutex and the deadline under the
 * watchdog's own mutex. The last functions derive a request's deadline from its work.
 */
#include "worker/worker_process.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "mem/process_memory.h"
#include "runtime/logging.h"
#include "runtime/sum_types.h"

namespace marl_core::worker {
namespace {

using Clock = std::chrono::steady_clock;

using runtime::Overloaded;

constexpr std::uint64_t kFourMiB = 4u << 20;
constexpr std::size_t kKeptReplyFrameBytes = std::size_t{32} << 20;

constexpr std::uint64_t kMinAddressSpace = std::uint64_t{2} << 30;
constexpr std::uint64_t kMaxAddressSpace = std::uint64_t{8} << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

// Applied from here right after the spawn: the child has just executed and
// reads no request before we send one, so everything it does for a request
// runs under the limit.
void limit_address_space(pid_t pid) {
  if (!kLimitAddressSpace) return;
  const std::uint64_t limit = worker_address_space_limit(
      mem::machine_memory_status(), std::getenv("MARLPDF_WORKER_MEMORY_LIMIT_MB"));
  // Soft and hard limit are equal, so an unprivileged child cannot raise its limit again.
  const struct rlimit rl { static_cast<rlim_t>(limit), static_cast<rlim_t>(limit) };
  // A failure is only logged: the worker then runs without the limit instead of not starting at
  // all.
  if (::prlimit(pid, RLIMIT_AS, &rl, nullptr) != 0) {
    runtime::logger_for("marl_core::worker")
        ->warn("cannot limit the worker's memory: {} pid={}", std::strerror(errno), pid);
  }
}

std::expected<SpawnedChild, SpawnError> start_worker_child(const std::filesystem::path& exe_path) {
  ignore_sigpipe();
  // A copy of the running program shows the program's path in process
  // lists, not the link it is started through.
  std::string shown = exe_path.string();
  // This changes only the argv[0] the child is shown with; exe_path is still what gets executed.
  if (exe_path == running_executable()) {
    if (auto path = current_executable_path()) shown = path->string();
  }
  auto child =
      spawn_piped_child(exe_path, {std::move(shown), "--worker"},
                        environment_with("MARLPDF_PARENT_PID", std::to_string(::getpid())));
  if (child) limit_address_space(child->process.pid());
  return child;
}

// Any error counts as size 0, so an unreadable or missing file shortens a deadline to its base
// value instead of failing the request here.
std::uint64_t file_size_or_zero(const std::filesystem::path& p) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);  // follows links
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

// --- Watchdog ---------------------------------------------------------------

Watchdog::Watchdog(std::shared_ptr<ChildHandle> child)
    : child_(std::move(child)), thread_([this](std::stop_token st) { run(st); }) {}

Watchdog::~Watchdog() {
  thread_.request_stop();
  {
    // Taking the mutex once means the thread is either before its stop check or already asleep, so
    // the notification below cannot fall between the two.
    std::lock_guard lock(mutex_);
  }
  cv_.notify_all();
  thread_.join();
}

void Watchdog::arm(std::chrono::seconds timeout) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  // A deadline past what the clock can represent means: no deadline.
  if (timeout.count() < 0 || timeout > std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now))
    deadline_.reset();
  else
    deadline_ = now + timeout;
  armed_ = true;
  fired_ = false;
  // A watchdog already sleeping until an earlier or equal instant finds the
  // new deadline when it wakes; waking it now would cost a context switch on
  // every exchange.
  if (!waiting_until_ || !deadline_ || *deadline_ < *waiting_until_) cv_.notify_all();
}

// run() holds mutex_ while it kills, so this either waits until the kill is done and returns true,
// or clears armed_ first and no kill follows. Reading fired_ also clears it.
bool Watchdog::disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
  return std::exchange(fired_, false);
}

// Holds mutex_ except while sleeping. A kill takes child_->mutex inside mutex_, so code that holds
// the child's mutex must not call arm() or disarm().
void Watchdog::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!armed_ || !deadline_) {
      cv_.wait(lock, stop, [&] { return armed_ && deadline_.has_value(); });
      continue;
    }
    // A copy, because arm() may change deadline_ while the wait has released the lock.
    const auto deadline = *deadline_;
    waiting_until_ = deadline;
    // Wakes at the deadline, or early when a nearer deadline was set.
    cv_.wait_until(lock, stop, deadline, [&] { return armed_ && deadline_ && *deadline_ < deadline; });
    waiting_until_.reset();
    if (stop.stop_requested()) break;
    // Checks the current deadline, not the one slept for. Armed at 0 s for 10 s, disarmed, then
    // armed at 8 s for 10 s, the thread wakes at 10 s, finds 18 s and goes back to sleep without
    // killing.
    if (armed_ && deadline_ && Clock::now() >= *deadline_) {
      {
        std::lock_guard child_lock(child_->mutex);
        child_->process.kill();  // a failure to kill is ignored
      }
      fired_ = true;
      armed_ = false;
    }
  }
}

// --- WorkerProcess ----------------------------------------------------------

WorkerProcess::WorkerProcess(std::filesystem::path exe_path, SpawnedChild child)
    : last_memory_check(Clock::now()),
      exe_path_(std::move(exe_path)),
      child_(std::make_shared<ChildHandle>()),
      stdin_(std::move(child.stdin_write)),
      stdout_(std::move(child.stdout_read)),
      watchdog_(child_) {
  // The watchdog thread is already running here, but it does not touch the child before the first
  // arm().
  child_->process = std::move(child.process);
}

WorkerProcess::~WorkerProcess() {
  stdin_.reset();
  stdout_.reset();
}

pid_t WorkerProcess::child_pid() {
  std::lock_guard lock(child_->mutex);
  return child_->process.pid();
}

// Leaves the watchdog's fired_ alone, so call_worker reports the resulting pipe error and not a
// timeout.
void WorkerProcess::kill_child() {
  std::lock_guard lock(child_->mutex);
  child_->process.kill();
}

std::optional<std::uint64_t> WorkerProcess::child_rss_bytes() {
  // The lock spans both the check and the reading, so a respawn cannot reap or replace the child
  // in between.
  std::lock_guard lock(child_->mutex);
  if (!child_->process.valid()) return std::nullopt;
  return mem::process_rss_bytes(child_->process.pid());
}

// Half of 12 GiB gives 6 GiB; 3 GiB is raised to the 2 GiB minimum and 64 GiB is cut to 8 GiB. The
// override is not clamped to that range.
std::uint64_t worker_address_space_limit(const std::optional<mem::MemoryStatus>& status,
                                         const char* override_mib) {
  if (override_mib && *override_mib) {
    std::uint64_t mib = 0;
    const char* end = override_mib + std::strlen(override_mib);
    const auto [at, ec] = std::from_chars(override_mib, end, mib);
    // The whole text must be a number: "512" gives 536870912 bytes, while "512MB" stops before the
    // end and is ignored. The upper bound keeps the shift from overflowing.
    if (ec == std::errc() && at == end && mib > 0 && mib <= (UINT64_MAX >> 20)) return mib << 20;
  }
  if (!status) return kMaxAddressSpace;
  return std::clamp(status->total_bytes / 2, kMinAddressSpace, kMaxAddressSpace);
}

std::expected<std::unique_ptr<WorkerProcess>, SpawnError> spawn_worker_process(
    const std::filesystem::path& exe_path) {
  auto child = start_worker_child(exe_path);
  if (!child) return std::unexpected(child.error());
  return std::make_unique<WorkerProcess>(exe_path, std::move(*child));
}

// Must run with the watchdog disarmed, as call_worker does, or a deadline still pending could kill
// the new child. It leaves last_request_unsent_ as it was, so a caller can still read it
// afterwards.
std::expected<void, SpawnError> respawn_worker_process(WorkerProcess& worker) {
  {
    std::lock_guard lock(worker.child_->mutex);
    worker.child_->process.kill();
    worker.child_->process.wait();
  }
  auto child = start_worker_child(worker.exe_path_);
  if (!child) return std::unexpected(child.error());
  {
    std::lock_guard lock(worker.child_->mutex);
    worker.child_->process = std::move(child->process);
  }
  worker.stdin_ = std::move(child->stdin_write);
  worker.stdout_ = std::move(child->stdout_read);
  worker.last_memory_check = Clock::now();
  return {};
}

std::expected<WorkerResponse, std::string> call_worker(WorkerProcess& worker,
                                                       std::span<const std::uint8_t> body,
                                                       std::chrono::seconds timeout) {
  // Armed before the write, since writing to a full pipe blocks for as long as the child does not
  // read.
  worker.watchdog_.arm(timeout);

  // Failures are stored here, not returned at once, so that every path reaches disarm() below.
  std::expected<WorkerResponse, std::string> result;
  bool write_failed = false;
  if (auto sent = write_worker_frame(worker.stdin_.get(), body); !sent) {
    result = std::unexpected(fmt::format("Failed to send to worker: {}", sent.error().message));
    // Only a write error counts. A frame over the size limit would be refused for a new child as
    // well.
    write_failed = sent.error().kind == FrameErrorKind::Io;
  } else if (auto frame = read_worker_frame_into(worker.stdout_.get(), worker.reply_frame_); !frame) {
    result = std::unexpected(fmt::format("Failed to recv from worker (crashed?): {}", frame.error().message));
  } else if (auto reply = decode_worker_response(worker.reply_frame_); !reply) {
    result = std::unexpected(fmt::format("Failed to recv from worker (crashed?): {}", reply.error().message));
  } else {
    result = std::move(*reply);
  }

  // A frame up to a zoomed page image is kept for the next reply; a larger
  // one (a page at 400 %) is given back.
  if (worker.reply_frame_.capacity() > kKeptReplyFrameBytes) records::Bytes().swap(worker.reply_frame_);

  const bool killed = worker.watchdog_.disarm();
  // A kill by the watchdog can also break the write, but that is a timeout and is not reported as
  // an unsent request.
  worker.last_request_unsent_ = write_failed && !killed;
  if (!killed) return result;
  // Replaces the pipe error that the kill caused. The dead child stays in place for the caller to
  // replace.
  if (!result) return std::unexpected(fmt::format("Worker did not answer within {}s; killed", timeout.count()));
  // The reply was complete just as the deadline passed: keep it, but the
  // child is gone, so replace it now.
  if (auto respawned = respawn_worker_process(worker); !respawned) {
    runtime::logger_for("marl_core::worker")
        ->warn("failed to respawn worker after a timed-out reply: {}", respawned.error().message);
  }
  return result;
}

// There is no catch-all case, so a new request type does not compile until it is given a deadline.
std::uint32_t worker_request_timeout_secs(const WorkerRequest& req) {
  return std::visit(
      Overloaded{
          [](const request::Extract& r) -> std::uint32_t {
            // One second per full 4 MiB on top of 60: 100 MiB gives 85 s. The total stops at 600
            // s, reached at 2160 MiB.
            return 60 + static_cast<std::uint32_t>(std::min<std::uint64_t>(file_size_or_zero(r.path) / kFourMiB, 540));
          },
          [](const request::Ocr& r) -> std::uint32_t {
            // Three pages give 135 s; an empty page list counts as one page, 45 s.
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(45 * std::max<std::uint64_t>(r.pages.size(), 1), UINT32_MAX));
          },
          [](const request::Render&) -> std::uint32_t { return 10; },
          [](const request::ReadInfo& r) -> std::uint32_t {
            std::uint64_t total = 0;
            for (const auto& p : r.paths) total += file_size_or_zero(p);
            // Sizes are summed before dividing, so small files add up: two files of 6 MiB give 12
            // / 4 + 2 * 5 = 13 s.
            const std::uint64_t secs = total / kFourMiB + 5 * std::max<std::uint64_t>(r.paths.size(), 1);
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(600, secs));
          },
          [](const request::Embed& r) -> std::uint32_t { return r.is_query ? 30 : 120; },
          [](const request::Rerank&) -> std::uint32_t { return 30; },
          [](const request::Outline&) -> std::uint32_t { return 10; },
          [](const request::Words&) -> std::uint32_t { return 10; },
          [](const request::Figures& r) -> std::uint32_t {
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(15 * std::max<std::uint64_t>(r.pages.size(), 1), UINT32_MAX));
          },
      },
      req);
}

std::uint32_t default_request_timeout_secs(const WorkerRequest& req) {
#ifdef MARL_SANITIZE
  constexpr std::uint64_t kSlowdown = 4;
#else
  constexpr std::uint64_t kSlowdown = 1;
#endif
  // Multiplied in 64 bits and then capped, so a deadline already at the 32-bit maximum does not
  // wrap to a short one.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(kSlowdown * worker_request_timeout_secs(req), UINT32_MAX));
}

}  // namespace marl_core::worker
