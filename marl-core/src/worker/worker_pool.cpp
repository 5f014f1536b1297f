/*
 * Carries each request to one of two child processes and keeps those children usable. A request is
 * encoded first, then exchanged while its slot's lock is held. A failed exchange is followed by a
 * respawn attempt and a successful one by a memory check, so the next caller in line finds that
 * work already done. The typed calls pass through send_interactive_request, which records the use
 * that the idle time and the interactive recycling are based on. Here kill_child_now alone reaches
 * a slot's process without taking its lock.
 */
#include "worker/worker_pool.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "runtime/logging.h"

namespace marl_core::worker {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

auto log() { return runtime::logger_for("marl_core::worker"); }

// The caller holds the slot's lock throughout. `body` is the encoded form of `req`, and `req`
// itself only chooses the deadline. At most two exchanges are made, and each gets the full
// timeout.
WorkerResult<WorkerResponse> run_worker_request_blocking(WorkerProcess& process, const WorkerPoolOptions& options,
                                                         const WorkerRequest& req, std::span<const std::uint8_t> body) {
  // Calling an empty std::function would throw, so options that carry none fall back to the
  // default deadline.
  const std::uint32_t timeout = options.timeout_secs ? options.timeout_secs(req) : default_request_timeout_secs(req);
  auto reply = call_worker(process, body, std::chrono::seconds(timeout));
  if (!reply && process.last_request_unsent()) {
    // The child was gone before it could read the request (killed from
    // outside, or crashed while idle): it is a failed worker, not a failed
    // request. A new one is started and given the request, once.
    log()->warn("worker gone before it read a request; starting a new one and sending it again: {}",
                reply.error());
    // When the respawn fails, `reply` still holds the first send error, and that is what the
    // caller gets. A second unsent request is not tried again, so a program that exits at start
    // cannot keep this going.
    if (respawn_worker_process(process)) reply = call_worker(process, body, std::chrono::seconds(timeout));
  }
  if (!reply) {
    (void)respawn_worker_process(process);  // a failure shows again at the next exchange
    // `refused` stays false, since no answer came back; expect_reply sets it for a real Error
    // reply.
    return std::unexpected(WorkerCallError{std::move(reply).error()});
  }
  // The reply is already in this process, so replacing the child here loses nothing.
  recycle_worker_if_over_budget(process, options);
  return std::move(*reply);
}

}  // namespace

// Tickets give the order: with serving_ at 0, the first caller draws 0 and passes, the next two
// draw 1 and 2 and sleep until unlock reaches their number. It is not recursive: a holder that
// locks again waits for itself.
void FifoMutex::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket; });
}

void FifoMutex::unlock() {
  {
    // Changed under mutex_, so a waiter that has just tested serving_ and is about to sleep cannot
    // miss the change.
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  // Each waiter waits for its own number. Waking just one could pick ticket 2 while 1 is due, and
  // 1 would sleep on.
  cv_.notify_all();
}

// Blocks for as long as a running exchange does.
pid_t WorkerSlot::child_pid() {
  std::lock_guard lock(lock_);
  return process_->child_pid();
}

// process_ is set once by the constructor and never replaced (a respawn
// changes the child inside it), so reading it without lock_ is safe.
void WorkerSlot::kill_child_now() { process_->kill_child(); }

std::expected<std::shared_ptr<WorkerPool>, SpawnError> create_worker_pool(const std::filesystem::path& exe_path,
                                                                          WorkerPoolOptions options) {
  auto interactive = spawn_worker_process(exe_path);
  if (!interactive) return std::unexpected(interactive.error());
  auto background = spawn_worker_process(exe_path);
  if (!background) return std::unexpected(background.error());
  auto pool = std::make_shared<WorkerPool>();
  // Copied for the first slot and moved into the second; the other order would hand over emptied
  // options.
  pool->interactive = std::make_shared<WorkerSlot>(std::move(*interactive), options);
  pool->background = std::make_shared<WorkerSlot>(std::move(*background), std::move(options));
  return pool;
}

WorkerCallError call_failure(const std::exception& e) {
  return WorkerCallError{fmt::format("Worker task failed: {}", e.what())};
}

WorkerResult<WorkerResponse> send_worker_request(WorkerSlot& worker, const WorkerRequest& req) {
  try {
    // Encoded before the lock is taken, so a large request does not hold up other callers and a
    // failed encoding never touches the worker.
    const records::Bytes body = encode_worker_request(req);
    std::lock_guard lock(worker.lock_);
    return run_worker_request_blocking(*worker.process_, worker.options_, req, body);
  } catch (const std::exception& e) {
    return std::unexpected(call_failure(e));
  }
}

WorkerResult<WorkerResponse> send_interactive_request(WorkerPool& pool, const WorkerRequest& req) {
  {
    // Released before the send, so interactive_idle_time never waits for a running request.
    std::lock_guard lock(pool.interactive_last_used_mutex);
    pool.interactive_last_used = Clock::now();
  }
  // Set before the outcome is known, because a request that fails may have loaded models too.
  pool.interactive_models_loaded.store(true);
  return send_worker_request(*pool.interactive, req);
}

WorkerResult<WorkerResponse> request_page_render(WorkerPool& pool, const std::filesystem::path& path,
                                                 std::uint32_t page, float dpi, float max_side_px,
                                                 std::vector<std::string> terms, bool match_case) {
  // Refused here, so that the oversized request never reaches the worker.
  if (auto too_long = request::render_terms_error(terms))
    return error_response(std::move(*too_long), false);
  // Reached only by accepted terms, so a refused render does not count as use of the worker.
  return send_interactive_request(pool, request::Render{path, page, dpi, max_side_px, std::move(terms), match_case});
}

namespace {

// The reply of the expected kind, the message of an Error reply, or
// "unexpected worker response".
template <typename Reply>
WorkerResult<Reply> expect_reply(WorkerResult<WorkerResponse> result) {
  if (!result) return std::unexpected(std::move(result).error());
  if (auto* ok = std::get_if<Reply>(&*result)) return std::move(*ok);
  // An Error "boom" becomes {"boom", refused = true}; a reply of another kind becomes a failure
  // with refused false.
  if (auto* err = std::get_if<response::Error>(&*result))
    return std::unexpected(WorkerCallError{err->message, true});
  return std::unexpected(WorkerCallError{"unexpected worker response"});
}

}  // namespace

WorkerResult<std::vector<records::OcrWordBox>> request_page_words(WorkerPool& pool,
                                                                  const std::filesystem::path& path,
                                                                  std::uint32_t page) {
  auto reply = expect_reply<response::Words>(send_interactive_request(pool, request::Words{path, page}));
  if (!reply) return std::unexpected(std::move(reply).error());
  return std::move(reply->words);
}

WorkerResult<std::vector<records::OutlineEntry>> request_outline(
    WorkerPool& pool, const std::filesystem::path& path) {
  auto reply = expect_reply<response::Outline>(send_interactive_request(pool, request::Outline{path}));
  if (!reply) return std::unexpected(std::move(reply).error());
  return std::move(reply->entries);
}

WorkerResult<std::vector<float>> request_query_embedding(WorkerPool& pool, EmbeddingProfile profile,
                                                         const std::filesystem::path& model_dir,
                                                         const std::string& query) {
  auto reply = expect_reply<response::Embedded>(
      send_interactive_request(pool, request::Embed{profile, model_dir, {query}, true}));
  if (!reply) return std::unexpected(std::move(reply).error());
  // front() on an empty vector is undefined, so this check must come first.
  if (reply->vectors.empty()) return std::unexpected(WorkerCallError{"empty embedding response"});
  return std::move(reply->vectors.front());
}

WorkerResult<void> respawn_worker_blocking(WorkerSlot& worker) {
  std::lock_guard lock(worker.lock_);
  try {
    auto r = respawn_worker_process(*worker.process_);
    if (!r) return std::unexpected(WorkerCallError{r.error().message});
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(call_failure(e));
  }
}

void recycle_background_worker(WorkerPool& pool) {
  if (auto r = respawn_worker_blocking(*pool.background); !r)
    log()->warn("failed to recycle background worker: {}", r.error().message);
}

void end_background_request(WorkerPool& pool) {
  // Takes no lock, as waiting for it would mean waiting for the very request this is meant to end.
  // The slot is null in a default-made pool.
  if (pool.background) pool.background->kill_child_now();
}

void recycle_interactive_worker(WorkerPool& pool) {
  if (!pool.interactive_models_loaded.load()) return;
  log()->info("interactive worker recycled; its models are unloaded");
  if (auto r = respawn_worker_blocking(*pool.interactive); !r)
    log()->warn("failed to recycle interactive worker: {}", r.error().message);
  {
    std::lock_guard lock(pool.interactive_last_used_mutex);
    pool.interactive_last_used = Clock::now();
  }
  pool.interactive_models_loaded.store(false);
}

Clock::duration interactive_idle_time(WorkerPool& pool) {
  std::lock_guard lock(pool.interactive_last_used_mutex);
  const auto now = Clock::now();
  // Gives zero rather than a negative duration if the stored time lies ahead of the clock.
  if (now < pool.interactive_last_used) return Clock::duration::zero();
  return now - pool.interactive_last_used;
}

std::uint64_t memory_budget_bytes(const std::optional<mem::MemoryStatus>& status) {
  if (!status) return 512 * kMiB;
  // Dividing first keeps the product from overflowing and loses less than 15 bytes. With 100 GiB
  // in all and 90 GiB available, the cap is 15 GiB and a third is 30 GiB, so the budget is 15 GiB.
  const std::uint64_t upper = std::max<std::uint64_t>(2 * kGiB, status->total_bytes / 100 * 15);
  return std::max<std::uint64_t>(256 * kMiB, std::min<std::uint64_t>(status->available_bytes / 3, upper));
}

bool memory_check_due(Clock::time_point last, Clock::time_point now, Clock::duration interval) {
  if (now < last) return false;
  return now - last >= interval;
}

bool recycle_worker_if_over_budget(WorkerProcess& worker, const WorkerPoolOptions& options) {
  const auto now = Clock::now();
  if (!memory_check_due(worker.last_memory_check, now, options.memory_check_interval)) return false;
  // Stamped before measuring, so a failed reading also waits a full interval before the next try.
  worker.last_memory_check = now;
  const auto rss = worker.child_rss_bytes();
  if (!rss) return false;
  const std::uint64_t budget =
      options.memory_budget_bytes ? *options.memory_budget_bytes : memory_budget_bytes(mem::machine_memory_status());
  if (*rss <= budget) return false;
  log()->warn("worker over memory budget; recycling rss_mb={} budget_mb={}", *rss / kMiB, budget / kMiB);
  (void)respawn_worker_process(worker);
  // True even when the respawn failed; the next exchange then meets the dead child and tries
  // again.
  return true;
}

}  // namespace marl_core::worker
