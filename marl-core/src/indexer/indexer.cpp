/*
 * Holds the state through which other threads steer the main indexing task: atomic flags for stop,
 * cancel and rescan, a wake signal, and a few values behind a mutex. A request that must end a
 * wait stores its flag before it notifies, so the woken task finds it set. The free functions at
 * the end build on this: failed and successful writes open and close a storage pause, and new
 * settings lead to a rescan when the folders differ.
 */
#include "indexer/indexer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "db/embeddings.h"
#include "paths/folder_path.h"
#include "runtime/logging.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

std::shared_ptr<Clock> steady_clock() {
  // One clock for all indexers that bring none of their own, made on first use; the language makes
  // that initialisation thread-safe.
  static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  return clock;
}

appdata::AppSettings SharedSettings::snapshot() const {
  std::shared_lock lock(mutex_);
  return value_;
}

// The new value arrives as a parameter, so any copy is made before the lock is taken and readers
// wait only for the move.
void SharedSettings::replace(appdata::AppSettings value) {
  std::unique_lock lock(mutex_);
  value_ = std::move(value);
}

Indexer::Indexer(std::shared_ptr<IndexDbWriter> db_writer,
                 std::shared_ptr<worker::WorkerPool> workers, EventSender events,
                 std::shared_ptr<SharedSettings> settings, fs::path models_dir,
                 IndexerOptions options)
    : models_dir(std::move(models_dir)),
      db_writer(std::move(db_writer)),
      workers(std::move(workers)),
      events(std::move(events)),
      settings(std::move(settings)),
      clock(options.clock ? std::move(options.clock) : steady_clock()),
      passes(std::move(options.passes)),
      downloads(options.downloads ? std::move(options.downloads)
                                  : std::make_shared<embed::DownloadState>(
                                        embed::default_download_settings(this->models_dir))),
      free_space(std::move(options.free_space)),
      last_embedding_progress_(clock->now()) {
  download_reports_ = downloads->subscribe([this](const embed::DownloadStatus& s) {
    // A status that yields no event is not forwarded, but the check for Ready below still sees it.
    if (auto e = embed::download_event(s)) {
      std::visit([this](auto&& one) { this->events.send(std::move(one)); }, std::move(*e));
    }
    if (s.phase == embed::DownloadPhase::Ready) wake_up();
  });
  // The member has to be named through this: the parameter of the same name was moved from in the
  // initialiser list and is now empty.
  if (!this->db_writer) return;
  this->db_writer->try_with([&](db::Connection& conn) {
    if (!conn) return;
    auto model = db::stored_embedding_model(conn);
    // Two checks, since the read can fail and can also succeed without finding a model. In both
    // cases the profile stays None.
    if (model && *model) profile_in_use_ = embed::parse_model_id(**model);
  });
}

void Indexer::request_rescan() {
  rescan_requested_.store(true);
  wake_.notify();
}

// Reads and clears in one atomic step, so a request that arrives at the same moment is either
// taken now or kept for the next call.
bool Indexer::take_rescan_request() { return rescan_requested_.exchange(false); }

bool Indexer::rescan_requested() const { return rescan_requested_.load(); }

void Indexer::request_stop() {
  // Stop first: clear_cancel reads it after clearing the cancel.
  stop_requested_.store(true);
  cancel_requested_.store(true);
  wake_.notify();
}

bool Indexer::stop_requested() const { return stop_requested_.load(); }

void Indexer::clear_stop() {
  stop_requested_.store(false);
  cancel_requested_.store(false);
}

// Sends no wake-up, unlike a stop: running work polls the flag, and a waiting task has nothing to
// cancel.
void Indexer::request_cancel() { cancel_requested_.store(true); }

bool Indexer::cancel_requested() const { return cancel_requested_.load(); }

void Indexer::clear_cancel() {
  cancel_requested_.store(false);
  // A stop requested meanwhile set the cancel before or after the store
  // above; either way it is seen here and the cancel stands.
  if (stop_requested_.load()) cancel_requested_.store(true);
}

void Indexer::wake_up() { wake_.notify(); }

bool Indexer::wait_for_wake(Duration timeout) { return wake_.wait_for(timeout); }

bool Indexer::wake_pending() const { return wake_.has_permit(); }

std::uint64_t Indexer::wake_count() const { return wake_.notifies(); }

bool Indexer::storage_waits(Instant now) const {
  if (!storage.waiting(now)) return false;
  // The probe runs only while a pause is waiting and watches the free space; otherwise the
  // back-off alone decides.
  if (!free_space || !storage.watches_free_space()) return true;
  const std::optional<std::uint64_t> free = free_space();
  // A probe that gives no answer counts as no room, so the pause goes on.
  return !free || !storage.room_came_back(*free);
}

bool Indexer::embeddings_wanted() const { return embeddings_wanted_.load(); }

void Indexer::set_embeddings_wanted(bool wanted) { embeddings_wanted_.store(wanted); }

std::uint64_t Indexer::embedding_cursor() const { return embedding_cursor_.load(); }

void Indexer::set_embedding_cursor(std::uint64_t rowid) { embedding_cursor_.store(rowid); }

bool Indexer::take_embedding_progress_slot(Instant now) {
  std::lock_guard lock(mutex_);
  // An instant before the last report is refused as well, which keeps the mark from moving back.
  // With a report at 10.0 s, 10.4 s is refused and 11.0 s is granted and becomes the new mark. The
  // mark starts at construction, so the first report also waits a second.
  if (now < last_embedding_progress_ || now - last_embedding_progress_ < std::chrono::seconds(1))
    return false;
  last_embedding_progress_ = now;
  return true;
}

embed::EmbeddingProfile Indexer::profile_in_use() const {
  std::lock_guard lock(mutex_);
  return profile_in_use_;
}

bool Indexer::set_profile_in_use(embed::EmbeddingProfile profile) {
  std::lock_guard lock(mutex_);
  if (profile_in_use_ == profile) return false;
  profile_in_use_ = profile;
  return true;
}

std::shared_ptr<Indexer> new_indexer(std::shared_ptr<IndexDbWriter> db_writer,
                                     std::shared_ptr<worker::WorkerPool> workers, EventSender events,
                                     std::shared_ptr<SharedSettings> settings, fs::path models_dir,
                                     IndexerOptions options) {
  return std::make_shared<Indexer>(std::move(db_writer), std::move(workers), std::move(events),
                                   std::move(settings), std::move(models_dir), std::move(options));
}

bool same_path_list(std::span<const fs::path> a, std::span<const fs::path> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Position counts: the same two folders in swapped order are a different list. "/docs/" and
    // "/docs/d/.." in the same place are equal.
    if (paths::normal_folder_path(a[i]).native() != paths::normal_folder_path(b[i]).native())
      return false;
  }
  return true;
}

bool RepeatedFailure::note(const std::string& message) {
  std::lock_guard lock(mutex_);
  // Only the latest message is kept, so the sequence A, A, B, A gives true, false, true, true.
  if (last_ == message) return false;
  last_ = message;
  return true;
}

void RepeatedFailure::clear() {
  std::lock_guard lock(mutex_);
  last_.reset();
}

void StoreFailures::add(std::string message) {
  std::lock_guard lock(mutex_);
  ++count_;
  last_message_ = std::move(message);
}

std::uint64_t StoreFailures::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::string StoreFailures::last_message() const {
  std::lock_guard lock(mutex_);
  return last_message_;
}

std::optional<std::string> unstored_summary(const Indexer& indexer) {
  std::vector<std::string> parts;
  // The two parts are independent: failed files are listed even when no pause is on, and a pause
  // is reported even when the count is 0. With both, they are joined by a semicolon.
  if (const auto n = indexer.unstored_files.count(); n > 0)
    parts.push_back(fmt::format("{} file(s) could not be stored in the index (the last: {})", n,
                                indexer.unstored_files.last_message()));
  if (auto paused = indexer.storage.message()) parts.push_back(std::move(*paused));
  if (parts.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(parts, "; "));
}

bool pause_on_storage_failure(Indexer& indexer, const db::DbError& error) {
  if (!is_storage_failure(error)) return false;
  // A full disk is watched for room coming back; the other causes wait
  // out their back-off.
  std::optional<std::uint64_t> free;
  if (error.primary_code() == SQLITE_FULL && indexer.free_space) free = indexer.free_space();
  // The pause gets the free space measured at the failure as the mark to compare later readings
  // with; without a value there is nothing to watch.
  const auto failed =
      indexer.storage.fail(indexer.clock->now(), storage_pause_message(error), free);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(failed.wait).count();
  auto log = runtime::logger_for("marl_core::indexer");
  if (failed.started) {
    log->warn("indexing paused: the index cannot be written: {}; trying again in {} s",
              error.message, secs);
    indexer.events.send(event::IndexingPaused{storage_pause_message(error)});
  } else {
    log->debug("the index still cannot be written: {}; trying again in {} s", error.message, secs);
  }
  return true;
}

void note_index_written(Indexer& indexer) {
  // False when there was no pause to end, so this can follow every successful write without
  // repeating the log line or the event.
  if (!indexer.storage.succeed()) return;
  runtime::logger_for("marl_core::indexer")
      ->info("indexing resumed: the index can be written again");
  indexer.events.send(event::IndexingResumed{});
}

void set_index_roots(Indexer& indexer, appdata::AppSettings new_settings) {
  const bool changed = indexer.settings->update([&](appdata::AppSettings& value) {
    // The comparison has to come before the move, which takes the folder list out of new_settings.
    // Both happen under one exclusive lock, so no other change can slip in between.
    const bool roots_changed = !same_path_list(new_settings.roots, value.roots);
    value = std::move(new_settings);
    return roots_changed;
  });
  indexer.set_embeddings_wanted(true);
  if (changed) indexer.request_rescan();
  // Needed even when no rescan was requested, as the embedding pass must still look again. It
  // comes last so that the woken task sees the settings and both flags.
  indexer.wake_up();
}

}  // namespace marl_core::indexer
