#pragma once

// The indexer's shared object: the database writer, the worker pool, the
// settings, the progress channel and the flags and counters through which
// the controller and the indexer's steps talk. It holds no list of files.
//
// Every signal into the indexer is a flag stored first and a notify of
// `wake` after; `wake` keeps one permit so a signal is never lost.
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

#include "appdata/settings.h"
#include "db/connection.h"
#include "embed/catalogue.h"
#include "embed/download_state.h"
#include "indexer/clock.h"
#include "indexer/events.h"
#include "indexer/storage_pause.h"
#include "indexer/wake_signal.h"
#include "worker/worker_pool.h"

namespace marl_core::indexer {

// The application's one read-write connection, shared with the controller.
struct IndexDbWriter {
  std::mutex mutex;
  db::Connection conn;
};

// The settings the controller and the indexer share.
struct SharedSettings {
  std::shared_mutex mutex;
  appdata::AppSettings value;
};

struct Indexer;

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

// The background passes that run when nothing else is owed. Each returns
// whether it did work; the default ones find nothing to do.
struct BackgroundPasses {
  // One round of OCR, language/profile, embeddings and figures.
  std::function<bool(Indexer&)> enrichment_round = [](Indexer&) { return false; };
};

struct Indexer {
  std::filesystem::path models_dir;
  std::shared_ptr<IndexDbWriter> db_writer;
  std::shared_ptr<worker::WorkerPool> workers;
  EventSender events;
  std::shared_ptr<SharedSettings> settings;

  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> stop_requested{false};
  std::atomic<bool> rescan_requested{false};
  WakeSignal wake;
  // The model downloads, shared with the controller. What they report goes
  // to `events`; a finished download wakes the indexer.
  std::shared_ptr<embed::DownloadState> downloads;

  std::atomic<std::uint64_t> embedding_cursor{0};

  std::mutex last_embedding_progress_mutex;
  Instant last_embedding_progress;

  std::atomic<bool> embeddings_wanted{true};

  // Set while the index cannot be written; the main task and the passes
  // wait it out (see storage_pause.h).
  StoragePause storage;
  // Files whose extraction (or failure) could not be stored, since start.
  StoreFailures unstored_files;

  std::mutex profile_mutex;
  embed::EmbeddingProfile profile_in_use = embed::EmbeddingProfile::None;

  // Not shared with the controller: the clock of the time rules and the
  // hooks of the background passes.
  std::shared_ptr<Clock> clock;
  BackgroundPasses passes;

  // Last, so that it is dropped first: nothing is forwarded to a half-gone
  // indexer.
  embed::DownloadSubscription download_reports;

  // Signals.
  void request_rescan();
  void request_stop();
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

struct IndexerOptions {
  std::shared_ptr<Clock> clock;  // none: the steady clock
  BackgroundPasses passes;
  // None: downloads of the application's hub into `models_dir`.
  std::shared_ptr<embed::DownloadState> downloads;
};

// Reads the stored embedding model without waiting for the database lock
// (a busy lock, an error or an unknown text give no profile).
std::shared_ptr<Indexer> new_indexer(std::shared_ptr<IndexDbWriter> db_writer,
                                     std::shared_ptr<worker::WorkerPool> workers, EventSender events,
                                     std::shared_ptr<SharedSettings> settings, std::filesystem::path models_dir,
                                     IndexerOptions options = {});

// Stores the new settings; requests a full scan when the included folders
// changed (compared as paths, in order), always asks the embedding pass to
// look again, and wakes the main task.
void set_index_roots(Indexer& indexer, appdata::AppSettings new_settings);

// Path lists equal as paths: same length, pairwise equal components (so
// repeated or trailing separators and "." components make no difference).
bool same_path_list(std::span<const std::filesystem::path> a, std::span<const std::filesystem::path> b);

}  // namespace marl_core::indexer
