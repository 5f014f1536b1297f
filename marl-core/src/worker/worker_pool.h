#pragma once

// The application's two worker processes and the one call every request
// travels through. The interactive worker serves what the user waits for
// (renders, words, outlines, the query embedding, reranking); the background
// worker serves the indexer. Each worker is held by one caller at a time, in
// arrival order, for a whole exchange including any respawn and the memory
// check; the two workers never wait for each other.
//
// Every call blocks the calling thread; run them on a thread that may block
// (a blocking pool or a dedicated thread), never on the UI thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mem/process_memory.h"
#include "worker/protocol.h"
#include "worker/worker_process.h"

namespace marl_core::worker {

struct WorkerCallError {
  std::string message;
  // The worker answered with an Error reply: the request reached it, and it
  // could not do it (rather than a worker that was lost or did not answer).
  bool refused = false;
};

template <typename T>
using WorkerResult = std::expected<T, WorkerCallError>;

// A lock handed to waiters in the order they asked for it.
class FifoMutex {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// Knobs the self-check, benchmarks and tests may change; the defaults are
// what the application uses.
struct WorkerPoolOptions {
  // Deadline of each request (default_request_timeout_secs by default).
  std::function<std::uint32_t(const WorkerRequest&)> timeout_secs = default_request_timeout_secs;
  // Least time between two memory checks of one worker.
  std::chrono::steady_clock::duration memory_check_interval = std::chrono::seconds(5);
  // Fixed memory budget; none: computed from the machine (memory_budget_bytes).
  std::optional<std::uint64_t> memory_budget_bytes;
};

// One worker and its lock.
class WorkerSlot {
 public:
  WorkerSlot(std::unique_ptr<WorkerProcess> process, WorkerPoolOptions options)
      : process_(std::move(process)), options_(std::move(options)) {}

  // The current child's pid (takes the worker's lock; for logs and tests).
  pid_t child_pid();
  // Kills the current child without waiting for the worker's lock: a
  // request running on it fails at once, and the worker is replaced before
  // its next request. Any thread.
  void kill_child_now();

 private:
  friend WorkerResult<WorkerResponse> send_worker_request(WorkerSlot& worker, const WorkerRequest& req);
  friend WorkerResult<void> respawn_worker_blocking(WorkerSlot& worker);

  FifoMutex lock_;
  std::unique_ptr<WorkerProcess> process_;
  WorkerPoolOptions options_;
};

struct WorkerPool {
  std::shared_ptr<WorkerSlot> interactive;
  std::shared_ptr<WorkerSlot> background;

  std::mutex interactive_last_used_mutex;
  std::chrono::steady_clock::time_point interactive_last_used = std::chrono::steady_clock::now();
  std::atomic<bool> interactive_models_loaded{false};
};

// Spawns the interactive worker, then the background worker, from `exe_path`
// (the application's own executable). Returns the first spawn error.
std::expected<std::shared_ptr<WorkerPool>, SpawnError> create_worker_pool(const std::filesystem::path& exe_path,
                                                                          WorkerPoolOptions options = {});

// Sends one request to `worker` and returns its reply (possibly an Error
// reply) or the transport failure's text. A child that was gone before it
// read the request (its pipe broken) is reaped and replaced, and the new one
// is sent the request once more. After a failed exchange the worker is
// replaced by a fresh process before the next caller gets it; a request the
// child read is not repeated. After a successful one the worker is recycled when its
// working set is over the memory budget (checked at most every 5 s).
WorkerResult<WorkerResponse> send_worker_request(WorkerSlot& worker, const WorkerRequest& req);

// The failure of a worker call that ended by an exception.
WorkerCallError call_failure(const std::exception& e);

// Marks the interactive worker as used, then sends to it.
WorkerResult<WorkerResponse> send_interactive_request(WorkerPool& pool, const WorkerRequest& req);

// Render through the interactive worker; the reply is returned whatever its
// kind. Terms over request::kMaxRenderTermsBytes in all give an Error reply without
// asking the worker.
WorkerResult<WorkerResponse> request_page_render(WorkerPool& pool, const std::filesystem::path& path,
                                                 std::uint32_t page, float dpi, float max_side_px,
                                                 std::vector<std::string> terms, bool match_case);
// Words of a page; an Error reply gives its message, another kind
// "unexpected worker response".
WorkerResult<std::vector<records::OcrWordBox>> request_page_words(WorkerPool& pool,
                                                                  const std::filesystem::path& path,
                                                                  std::uint32_t page);
WorkerResult<std::vector<records::OutlineEntry>> request_outline(WorkerPool& pool,
                                                                 const std::filesystem::path& path);
// The embedding of one query text ("empty embedding response" when the reply
// holds no vector).
WorkerResult<std::vector<float>> request_query_embedding(WorkerPool& pool, EmbeddingProfile profile,
                                                         const std::filesystem::path& model_dir,
                                                         const std::string& query);

// Replaces the background worker's process (after a running exchange).
void recycle_background_worker(WorkerPool& pool);
// Replaces the interactive worker's process when it served anything since
// its last recycling, releasing the models it loaded.
void recycle_interactive_worker(WorkerPool& pool);
// Ends the background worker's running request at once (see
// WorkerSlot::kill_child_now), so that a stopping indexer is not held up by
// a long extraction or OCR request.
void end_background_request(WorkerPool& pool);
// Time since the interactive worker was last asked for anything.
std::chrono::steady_clock::duration interactive_idle_time(WorkerPool& pool);

// The respawn job behind the recycling calls (takes the worker's lock).
WorkerResult<void> respawn_worker_blocking(WorkerSlot& worker);

// The memory budget of a worker: at least 256 MiB, at most a third of the
// available memory, otherwise up to max(2 GiB, 15 % of physical memory);
// 512 MiB when the machine's memory status is unknown.
std::uint64_t memory_budget_bytes(const std::optional<mem::MemoryStatus>& status);

// Whether a memory check is due: `interval` or more since `last` (never when
// the clock reads earlier than `last`).
bool memory_check_due(std::chrono::steady_clock::time_point last, std::chrono::steady_clock::time_point now,
                      std::chrono::steady_clock::duration interval);

// Checks the worker's working set against the budget (at most once per
// interval) and respawns it when over. Returns whether it recycled.
bool recycle_worker_if_over_budget(WorkerProcess& worker, const WorkerPoolOptions& options);

}  // namespace marl_core::worker
