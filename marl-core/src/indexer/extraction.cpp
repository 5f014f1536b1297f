#include "indexer/extraction.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "content/extracted_file.h"
#include "db/extracted_file.h"
#include "db/failed_files.h"
#include "db/file_info.h"
#include "indexer/roots.h"
#include "paths/path_key.h"
#include "runtime/logging.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() { return runtime::logger_for("marl_core::indexer"); }

std::string file_name_text(const fs::path& p) {
  if (!p.has_filename()) return {};
  return paths::utf8_display_text(p.filename().string());
}

}  // namespace

void order_for_extraction(std::vector<FoundFile>& files) {
  std::stable_sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) {
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.mtime_secs > b.mtime_secs;
  });
}

bool file_still_wanted(const paths::PathRecord& record, const appdata::AppSettings& settings) {
  bool under_root = false;
  const auto roots = normalize_root_list(settings.roots);
  for (const auto& root : roots) {
    if (paths::path_key_has_prefix(record, paths::make_path_key(root))) {
      under_root = true;
      break;
    }
  }
  if (!under_root) return false;
  // Skipped under every spelling the walk reaches the folder by.
  for (const auto& ex : root_path_keys(settings.exclude_roots, roots)) {
    if (paths::path_key_has_prefix(record, ex)) return false;
  }
  return true;
}

db::DbResult<std::int64_t> store_extraction(db::Connection& conn, const FoundFile& f,
                                            content::ExtractionAnalysis analysis,
                                            const worker::response::Extracted& extracted) {
  const auto size = static_cast<std::int64_t>(f.size_bytes);
  auto earlier = db::read_earlier_ocr(conn, f.record, f.mtime_secs, size, extracted.content_sha256);
  if (!earlier) return std::unexpected(earlier.error());
  content::ExtractedFileRows rows =
      content::extracted_file_rows(std::move(analysis), std::move(*earlier), extracted.ocr_regions);
  rows.page_count = extracted.page_count;
  return db::store_extracted_file(conn, f.record, f.mtime_secs, size, extracted.content_sha256,
                                  static_cast<std::int32_t>(f.priority), rows, extracted.info);
}

namespace {

// What storing one reply came to.
struct StoreOutcome {
  bool changed = false;                // rows of the file reached the index
  std::optional<db::DbError> failure;  // the write that failed, if one did
};

// Stores one file's reply, or its failure on the failure ladder.
StoreOutcome store_reply(Indexer& indexer, const FoundFile& f,
                         worker::WorkerResult<worker::WorkerResponse>& reply) {
  auto* extracted = reply ? std::get_if<worker::response::Extracted>(&*reply) : nullptr;
  // The costly part of the analysis runs before any lock is taken.
  std::optional<content::ExtractionAnalysis> analysis;
  if (extracted && !extracted->encrypted) {
    analysis = content::analyse_extraction(std::move(extracted->pages), extracted->outline);
  }
  return indexer.settings->read([&](const appdata::AppSettings& settings) {
    if (!file_still_wanted(f.record, settings)) return StoreOutcome{};
    return indexer.db_writer->with([&](db::Connection& conn) {
      const auto size = static_cast<std::int64_t>(f.size_bytes);
      auto record_failure = [&](std::string_view message, bool encrypted, bool transient) {
        auto r = db::record_failed_file(conn, f.record, f.mtime_secs, size, message, encrypted,
                                        transient);
        if (!r) return StoreOutcome{false, r.error()};
        return StoreOutcome{true, std::nullopt};
      };
      if (!reply) {
        // A stop ends the request in flight; the file is no worse for it
        // and the next scan extracts it again.
        if (indexer.stop_requested()) return StoreOutcome{};
        return record_failure(reply.error().message, false, true);
      }
      if (extracted) {
        if (extracted->encrypted) return record_failure(kEncryptedMessage, true, false);
        auto id = store_extraction(conn, f, std::move(*analysis), *extracted);
        if (id) {
          indexer.set_embeddings_wanted(true);
          return StoreOutcome{true, std::nullopt};
        }
        // Nothing of the file was stored. While the disk cannot take writes
        // indexing pauses and the scan after the pause finds the file again;
        // any other error is counted as a failure that may pass, so a later
        // scan extracts the file again.
        StoreOutcome outcome{false, id.error()};
        if (!is_storage_failure(id.error())) {
          if (auto r = db::record_failed_file(conn, f.record, f.mtime_secs, size,
                                              id.error().message, false, true)) {
            outcome.changed = true;
          } else {
            log()->warn("recording the failure of {} failed: {}",
                        paths::path_display_text(f.record.path), r.error().message);
          }
        }
        return outcome;
      }
      if (auto* err = std::get_if<worker::response::Error>(&*reply)) {
        return record_failure(err->message, err->encrypted, err->transient);
      }
      return StoreOutcome{};
    });
  });
}

using Reply = worker::WorkerResult<worker::WorkerResponse>;

// The bytes of page text a reply holds: what it keeps in memory while it
// waits to be stored.
std::size_t text_bytes(const Reply& reply) {
  const auto* extracted = reply ? std::get_if<worker::response::Extracted>(&*reply) : nullptr;
  if (!extracted) return 0;
  std::size_t bytes = 0;
  for (const auto& page : extracted->pages) bytes += page.text.size();
  return bytes;
}

// Reads a batch's files through the background worker in their order, one
// request at a time, on a thread of its own, while the caller stores the
// replies. The worker may read up to `limits.files` files beyond the one
// being stored, so a file whose analysis and transaction take longer than
// the next file's extraction (a large file followed by small ones) does not
// leave the worker waiting. Beyond the first of them it reads on only while
// the replies waiting hold less than `limits.text_bytes` of text. Before each
// request it looks for a cancel; once it has stopped it asks for no further
// file.
class ReadAhead {
 public:
  ReadAhead(Indexer& indexer, std::span<const FoundFile> files, ReadAheadLimits limits)
      : indexer_(indexer),
        files_(files),
        files_ahead_(std::max<std::size_t>(limits.files, 1)),
        text_bytes_ahead_(limits.text_bytes),
        thread_([this] { run(); }) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() { stop(); }

  // Whether file `i` is read: waits until it has been asked for, or the
  // reading stopped before it.
  bool reads(std::size_t i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return asked_ > i || stopped_; });
    return asked_ > i;
  }

  // The reply of the next file not yet taken, which `reads` said is read.
  Reply take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Reply reply = std::move(ready_.front().reply);
    waiting_bytes_ -= ready_.front().text_bytes;
    ready_.pop_front();
    ++taken_;
    changed_.notify_all();
    return reply;
  }

  // Asks for no further file and waits for the request in flight; its
  // reply, and any not taken, are dropped.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Whether file `i` may be asked for now.
  bool may_ask(std::size_t i) const {
    if (i - taken_ >= files_ahead_) return false;  // i >= taken_: asked in order
    return i == taken_ || waiting_bytes_ < text_bytes_ahead_;
  }

  void run() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || may_ask(i); });
        if (stop_ || indexer_.cancel_requested()) break;
        ++asked_;
      }
      changed_.notify_all();
      // The caller waits for this reply: whatever goes wrong, one comes.
      Reply reply;
      try {
        reply = worker::send_worker_request(
            *indexer_.workers->background,
            worker::WorkerRequest{worker::request::Extract{files_[i].record.path}});
      } catch (const std::exception& e) {
        reply = std::unexpected(worker::call_failure(e));
      }
      const std::size_t bytes = text_bytes(reply);
      {
        std::lock_guard lock(mutex_);
        waiting_bytes_ += bytes;
        ready_.push_back(Waiting{std::move(reply), bytes});
      }
      changed_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

  Indexer& indexer_;
  std::span<const FoundFile> files_;
  const std::size_t files_ahead_;
  const std::size_t text_bytes_ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t asked_ = 0;          // files asked for
  std::size_t taken_ = 0;          // replies handed to the caller
  std::size_t waiting_bytes_ = 0;  // text_bytes of the replies in ready_
  bool stop_ = false;              // told to ask for no further file
  bool stopped_ = false;           // asks for no further file
  // A reply read ahead, with its text_bytes, until it is taken.
  struct Waiting {
    Reply reply;
    std::size_t text_bytes = 0;
  };
  std::deque<Waiting> ready_;
  std::thread thread_;  // last: it starts once the state above is made
};

}  // namespace

bool index_file_batch(std::vector<FoundFile> files, Indexer& indexer, ReadAheadLimits limits) {
  if (files.empty()) return false;
  order_for_extraction(files);
  const std::uint64_t total = files.size();
  indexer.events.send(event::TextStageStarted{total});
  // The worker reads the next files while this thread stores the one
  // before: storing need not wait for extraction, nor extraction for
  // storing. One request is in flight at a time, so the worker is used as
  // before. A file's progress event follows the stored file's own events, so
  // their order stays as if the files were read one after the other; files
  // read while the one before failed to store are dropped with the rest of
  // the batch. A cancel or stop ends the asking: no further file is read, and
  // the files already asked for are stored, as the one in flight was when
  // the worker read one file at a time.
  auto announce = [&](std::size_t i) {
    indexer.events.send(
        event::TextStageFile{file_name_text(files[i].record.path), i + 1, total});
  };
  ReadAhead ahead(indexer, files, limits);
  if (ahead.reads(0)) announce(0);
  bool stored = false;
  bool pending_change = false;
  for (std::size_t i = 0; i < files.size() && ahead.reads(i); ++i) {
    const FoundFile& f = files[i];
    Reply reply = ahead.take();
    const StoreOutcome outcome = store_reply(indexer, f, reply);
    if (outcome.changed) {
      stored = true;
      pending_change = true;
    }
    if (outcome.failure) {
      indexer.unstored_files.add(outcome.failure->message);
      if (pause_on_storage_failure(indexer, *outcome.failure)) {
        // The rest of the batch waits for the pause to end; the scan that
        // follows it finds these files again.
        ahead.stop();
        indexer.request_rescan();
        break;
      }
      log()->warn("storing {} failed: {}", paths::path_display_text(f.record.path),
                  outcome.failure->message);
    } else if (outcome.changed) {
      note_index_written(indexer);
    }
    if ((i + 1) % kIndexChangedEvery == 0 && pending_change) {
      indexer.events.send(event::IndexChanged{});
      pending_change = false;
    }
    if (i + 1 < files.size() && ahead.reads(i + 1)) announce(i + 1);
  }
  ahead.stop();
  if (pending_change) indexer.events.send(event::IndexChanged{});
  indexer.events.send(event::TextStageFinished{total});
  return stored;
}

bool read_document_info_pass(Indexer& indexer) {
  if (indexer.facts_retry.waiting(indexer.clock->now())) return false;
  auto listed = indexer.db_writer->with(
      [](db::Connection& conn) { return db::list_files_without_info(conn, kInfoBatchSize); });
  if (!listed) {
    // Asked again at every tick of the main loop: a damaged page would give
    // the same warning four times a second.
    if (indexer.info_listing_failure.note(listed.error().message))
      log()->warn("listing files without document facts failed: {}", listed.error().message);
    else
      log()->debug("still cannot list files without document facts: {}", listed.error().message);
    return false;
  }
  indexer.info_listing_failure.clear();
  const auto selection = std::move(*listed);
  if (selection.empty()) return false;
  std::vector<fs::path> paths;
  paths.reserve(selection.size());
  for (const auto& [id, path] : selection) paths.push_back(path);

  std::vector<records::PdfInfo> infos;
  auto batch = worker::send_worker_request(*indexer.workers->background,
                                           worker::WorkerRequest{worker::request::ReadInfo{paths}});
  // A stop ends the request in flight: the files keep waiting for their
  // facts rather than being stored without them.
  if (!batch && indexer.stop_requested()) return false;
  if (batch) {
    if (auto* info = std::get_if<worker::response::Info>(&*batch);
        info && info->infos.size() == paths.size()) {
      infos = std::move(info->infos);
    }
  }
  if (infos.size() != paths.size()) {
    infos.clear();
    for (const auto& path : paths) {
      records::PdfInfo facts;
      auto one = worker::send_worker_request(
          *indexer.workers->background, worker::WorkerRequest{worker::request::ReadInfo{{path}}});
      if (!one && indexer.stop_requested()) return false;
      if (one) {
        if (auto* info = std::get_if<worker::response::Info>(&*one); info && !info->infos.empty()) {
          facts = info->infos.back();
        }
      }
      infos.push_back(std::move(facts));
    }
  }
  std::vector<db::FileInfoUpdate> updates;
  updates.reserve(selection.size());
  for (std::size_t i = 0; i < selection.size(); ++i) {
    updates.push_back(db::FileInfoUpdate{selection[i].first, infos[i].author, infos[i].created_secs,
                                         infos[i].title});
  }
  auto written = indexer.db_writer->with(
      [&](db::Connection& conn) { return db::update_file_info(conn, updates); });
  if (!written) {
    // The rows stay without facts and are read again at a later pass: after
    // the storage pause, or after a wait of its own, in which the main task
    // waits and the other passes have the worker.
    if (pause_on_storage_failure(indexer, written.error())) return true;
    const auto held = indexer.facts_retry.fail(indexer.clock->now());
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(held.wait).count();
    if (held.started) {
      log()->warn("writing document facts failed: {}; trying again in {} s",
                  written.error().message, secs);
    } else {
      log()->debug("writing document facts failed: {}; trying again in {} s",
                   written.error().message, secs);
    }
    return false;
  }
  indexer.facts_retry.succeed();
  note_index_written(indexer);
  return true;
}

}  // namespace marl_core::indexer
