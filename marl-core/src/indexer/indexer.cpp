#include "indexer/indexer.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

#include "db/embeddings.h"
#include "runtime/logging.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

std::shared_ptr<Clock> steady_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  return clock;
}

void Indexer::request_rescan() {
  rescan_requested.store(true);
  wake.notify();
}

void Indexer::request_stop() {
  cancel_requested.store(true);
  stop_requested.store(true);
  wake.notify();
}

std::shared_ptr<Indexer> new_indexer(std::shared_ptr<IndexDbWriter> db_writer,
                                     std::shared_ptr<worker::WorkerPool> workers, EventSender events,
                                     std::shared_ptr<SharedSettings> settings, fs::path models_dir,
                                     IndexerOptions options) {
  auto ix = std::make_shared<Indexer>();
  ix->models_dir = std::move(models_dir);
  ix->db_writer = std::move(db_writer);
  ix->workers = std::move(workers);
  ix->events = std::move(events);
  ix->settings = std::move(settings);
  ix->clock = options.clock ? std::move(options.clock) : steady_clock();
  ix->passes = std::move(options.passes);
  ix->downloads = options.downloads ? std::move(options.downloads)
                                    : std::make_shared<embed::DownloadState>(
                                          embed::default_download_settings(ix->models_dir));
  ix->download_reports = ix->downloads->subscribe(
      [events = ix->events, wake = &ix->wake](const embed::DownloadStatus& s) {
        if (auto e = embed::download_event(s)) {
          std::visit([&](auto&& one) { events.send(std::move(one)); }, std::move(*e));
        }
        if (s.phase == embed::DownloadPhase::Ready) wake->notify();
      });
  ix->last_embedding_progress = ix->clock->now();
  if (ix->db_writer) {
    std::unique_lock lock(ix->db_writer->mutex, std::try_to_lock);
    if (lock.owns_lock() && ix->db_writer->conn) {
      auto model = db::stored_embedding_model(ix->db_writer->conn);
      if (model && *model) ix->profile_in_use = embed::parse_model_id(**model);
    }
  }
  return ix;
}

namespace {
// The components of a path without "." and empty ones, so repeated or
// trailing separators make no difference; names compare exactly.
std::vector<std::string> path_components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& c : p) {
    if (c.empty() || c == ".") continue;
    out.push_back(c.native());
  }
  return out;
}
}  // namespace

bool same_path_list(std::span<const fs::path> a, std::span<const fs::path> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (path_components(a[i]) != path_components(b[i])) return false;
  }
  return true;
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
  if (const auto n = indexer.unstored_files.count(); n > 0)
    parts.push_back(fmt::format("{} file(s) could not be stored in the index (the last: {})", n,
                                indexer.unstored_files.last_message()));
  if (auto paused = indexer.storage.message()) parts.push_back(std::move(*paused));
  if (parts.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(parts, "; "));
}

bool pause_on_storage_failure(Indexer& indexer, const db::DbError& error) {
  if (!is_storage_failure(error)) return false;
  const auto failed = indexer.storage.fail(indexer.clock->now(), storage_pause_message(error));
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
  if (!indexer.storage.succeed()) return;
  runtime::logger_for("marl_core::indexer")
      ->info("indexing resumed: the index can be written again");
  indexer.events.send(event::IndexingResumed{});
}

void set_index_roots(Indexer& indexer, appdata::AppSettings new_settings) {
  bool changed;
  {
    std::shared_lock lock(indexer.settings->mutex);
    changed = !same_path_list(new_settings.roots, indexer.settings->value.roots);
  }
  {
    std::unique_lock lock(indexer.settings->mutex);
    indexer.settings->value = std::move(new_settings);
  }
  indexer.embeddings_wanted.store(true);
  if (changed) indexer.rescan_requested.store(true);
  indexer.wake.notify();
}

}  // namespace marl_core::indexer
