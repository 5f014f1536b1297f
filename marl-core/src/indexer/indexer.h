#pragma once

// The indexer's shared object: the database writer, the worker pool, the
// settings, the progress channel and the signals and shared state through
// which the controller and the indexer's steps talk. It holds no list of
// files.
//
// Every signal into the indexer is stored first and followed by a wake-up;
// the wake-up keeps one permit so a signal is never lost. Every operation may
// be called from any thread.
// Lock order: the settings lock before the database lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>

#include "appdata/settings.h"
#include "db/connection.h"
#include "embed/catalogue.h"
#include "embed/download_state.h"
#include "indexer/clock.h"
#include "indexer/events.h"
#include "indexer/embedder_hold.h"
#include "indexer/retry_backoff.h"
#include "indexer/storage_pause.h"
#include "indexer/wake_signal.h"
#include "worker/worker_pool.h"

namespace marl_core::indexer {

// The application's one read-write connection, shared with the controller.
// The connection is reached only inside `with`, so every use holds the lock.
class IndexDbWriter {
 public:
  explicit IndexDbWriter(db::Connection conn) : conn_(std::move(conn)) {}

  // Calls fn(connection) with the lock held for the whole call and returns
  // what fn returns, by value (nothing of the connection leaves the lock).
  // Waits while another thread holds the lock; fn must not call `with` again
  // (the lock is not re-entrant).
  template <typename F>
  auto with(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::invoke(std::forward<F>(fn), conn_);
  }

  // The same without waiting: false, without calling fn, while the lock is
  // held elsewhere.
  template <typename F>
  bool try_with(F&& fn) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    std::invoke(std::forward<F>(fn), conn_);
    return true;
  }

 private:
  std::mutex mutex_;
  db::Connection conn_;
};

// The settings the controller and the indexer share. Readers share the lock;
// `update` and `replace` take it alone.
class SharedSettings {
 public:
  SharedSettings() = default;
  explicit SharedSettings(appdata::AppSettings value) : value_(std::move(value)) {}

  // Calls fn(settings) under the shared lock and returns what it returns,
  // by value.
  template <typename F>
  auto read(F&& fn) const {
    std::shared_lock lock(mutex_);
    return std::invoke(std::forward<F>(fn), std::as_const(value_));
  }
  // Calls fn(settings) under the exclusive lock, so fn may change them.
  template <typename F>
  auto update(F&& fn) {
    std::unique_lock lock(mutex_);
    return std::invoke(std::forward<F>(fn), value_);
  }

  appdata::AppSettings snapshot() const;
  void replace(appdata::AppSettings value);

 private:
  mutable std::shared_mutex mutex_;
  appdata::AppSettings value_;
};

class Indexer;

// A count of failed stores and the last one's error. Thread-safe.
class StoreFailures {
 public:
  void add(std::string message);
  std::uint64_t count() const;
  std::string last_message() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::string last_message_;
};

// A read that fails the same way on every pass (a damaged index page): the
// first failure is worth a warning, its repeats are not, until the read
// succeeds again. Thread-safe.
class RepeatedFailure {
 public:
  // True when `message` is not the failure noted last (log it as a warning).
  bool note(const std::string& message);
  // The read succeeded: the next failure is new again.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> last_;
};

// What the background passes' findings depend on besides the index, the
// settings and the indexer's signals.
struct PassConditions {
  // The engines' files (models, runtime libraries) as one text that changes
  // when one of them does.
  std::string files;
  // The earliest instant at which a pass's hold (an engine that could not
  // be built) runs out; none without a hold.
  std::optional<Instant> hold_ends;
};

// The background passes that run when nothing else is owed. Each returns
// whether it did work; the default ones find nothing to do.
struct BackgroundPasses {
  // Called once as the main task starts, before its first scan: the passes'
  // time slices are counted from then.
  std::function<void(Indexer&)> begin = [](Indexer&) {};
  // One round of OCR, language/profile, embeddings and figures.
  std::function<bool(Indexer&)> enrichment_round = [](Indexer&) { return false; };
  // The passes' conditions now. Cheap: it reads no index.
  std::function<PassConditions(Indexer&)> conditions = [](Indexer&) { return PassConditions{}; };
};

struct IndexerOptions {
  std::shared_ptr<Clock> clock;  // none: the steady clock
  BackgroundPasses passes;
  // None: downloads of the application's hub into `models_dir`.
  std::shared_ptr<embed::DownloadState> downloads;
  // The free space where the index lives, read while a full disk pauses
  // indexing (see storage_pause.h); none: the pause waits out its back-off.
  FreeSpaceProbe free_space;
};

class Indexer {
 public:
  // Reads the stored embedding model without waiting for the database lock
  // (a busy lock, an error or an unknown text give no profile).
  Indexer(std::shared_ptr<IndexDbWriter> db_writer, std::shared_ptr<worker::WorkerPool> workers,
          EventSender events, std::shared_ptr<SharedSettings> settings,
          std::filesystem::path models_dir, IndexerOptions options);
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  // Shared with the controller; fixed for the indexer's life.
  const std::filesystem::path models_dir;
  const std::shared_ptr<IndexDbWriter> db_writer;
  const std::shared_ptr<worker::WorkerPool> workers;
  const EventSender events;
  const std::shared_ptr<SharedSettings> settings;
  // Not shared with the controller: the clock of the time rules and the
  // hooks of the background passes.
  const std::shared_ptr<Clock> clock;
  BackgroundPasses passes;
  // The model downloads, shared with the controller. What they report goes
  // to `events`; a finished download wakes the indexer.
  std::shared_ptr<embed::DownloadState> downloads;
  // Set while the index cannot be written; the main task and the passes
  // wait it out (see storage_pause.h).
  StoragePause storage;
  // See IndexerOptions::free_space.
  const FreeSpaceProbe free_space;
  // Whether nothing that writes runs at `now`: the pause's wait has not run
  // out, and the free space (when it is watched) has not come back.
  bool storage_waits(Instant now) const;
  // Files whose extraction (or failure) could not be stored, since start.
  StoreFailures unstored_files;
  // The listing of files without document facts, asked at every loop tick.
  RepeatedFailure info_listing_failure;
  // The OCR pass's read of its queue, asked at every idle tick too.
  RepeatedFailure ocr_queue_failure;
  // The document facts pass's wait after the index refused its facts for a
  // cause other than storage. The main task's thread alone touches it.
  RetryBackoff facts_retry{kStoragePauseFirst, kStoragePauseLongest};
  // The sentence embedder held after it could not be loaded (see
  // note_embedder_failure).
  EmbedderHold embedder_hold;

  // --- Signals ---------------------------------------------------------------
  // A full scan at the next pass.
  void request_rescan();
  // Whether a rescan was requested since the last take; clears the request.
  bool take_rescan_request();
  bool rescan_requested() const;

  // Ends the main task at its next loop top and cancels the running walk,
  // extraction batch or pass at its next check.
  void request_stop();
  bool stop_requested() const;
  // Forgets an earlier stop (and the cancel it brought) before a new run of
  // the main task.
  void clear_stop();

  // Cancels the running walk or extraction batch without stopping the task.
  void request_cancel();
  bool cancel_requested() const;
  // Forgets a cancel before a new scan; a cancel that came with a stop stays.
  void clear_cancel();
  // The flag the walk threads poll.
  const std::atomic<bool>& cancel_flag() const { return cancel_requested_; }

  // Ends the main task's current wait, or the next one.
  void wake_up();
  // Waits for a wake-up or the timeout; true when woken (the permit is used).
  bool wait_for_wake(Duration timeout);
  bool wake_pending() const;
  // How many wake-ups (and rescan or stop requests) there were since the
  // indexer was made: the main task sees from it that something was asked
  // of it since it last looked.
  std::uint64_t wake_count() const;

  // --- Embedding pass --------------------------------------------------------
  bool embeddings_wanted() const;
  void set_embeddings_wanted(bool wanted);
  // The page rowid after which the next embedding batch starts.
  std::uint64_t embedding_cursor() const;
  void set_embedding_cursor(std::uint64_t rowid);
  // True, and `now` remembered, when the last embedding progress report is a
  // second or more before `now`.
  bool take_embedding_progress_slot(Instant now);
  // The profile search by meaning uses (None until one is ready).
  embed::EmbeddingProfile profile_in_use() const;
  // Whether the profile changed.
  bool set_profile_in_use(embed::EmbeddingProfile profile);

 private:
  std::atomic<bool> cancel_requested_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> rescan_requested_{false};
  WakeSignal wake_;

  std::atomic<bool> embeddings_wanted_{true};
  std::atomic<std::uint64_t> embedding_cursor_{0};

  // Guards the fields below it.
  mutable std::mutex mutex_;
  Instant last_embedding_progress_;
  embed::EmbeddingProfile profile_in_use_ = embed::EmbeddingProfile::None;

  // Last, so that it is dropped first: nothing is forwarded to a half-gone
  // indexer.
  embed::DownloadSubscription download_reports_;
};

// For the indexer's steps, after a write failed. A storage failure (a full
// disk, an I/O error, a read-only index) pauses indexing and returns true:
// the step ends its cycle without recording anything more for its item. The
// pause's first failure logs one WARN naming the cause and sends
// IndexingPaused; later ones log at debug level. Any other error returns
// false and changes nothing.
bool pause_on_storage_failure(Indexer& indexer, const db::DbError& error);

// For the indexer's steps, after a write succeeded: ends a pause (one INFO
// line, IndexingResumed).
void note_index_written(Indexer& indexer);

// What the indexer could not store since it started, in words (how many
// files and the last error; the pause's status sentence); nothing when
// everything was stored. For the window-less modes, which report it in
// place of their results.
std::optional<std::string> unstored_summary(const Indexer& indexer);

std::shared_ptr<Indexer> new_indexer(std::shared_ptr<IndexDbWriter> db_writer,
                                     std::shared_ptr<worker::WorkerPool> workers, EventSender events,
                                     std::shared_ptr<SharedSettings> settings, std::filesystem::path models_dir,
                                     IndexerOptions options = {});

// Stores the new settings; requests a full scan when the included folders
// changed (compared as paths, in order), always asks the embedding pass to
// look again, and wakes the main task.
void set_index_roots(Indexer& indexer, appdata::AppSettings new_settings);

// Path lists equal as folders: same length, pairwise the same normal form
// (paths::normal_folder_path: repeated or trailing separators, "." and
// "name/.." make no difference).
bool same_path_list(std::span<const std::filesystem::path> a, std::span<const std::filesystem::path> b);

}  // namespace marl_core::indexer
