#include "indexer/extraction.h"

#include <algorithm>
#include <shared_mutex>

#include "db/extracted_file.h"
#include "db/failed_files.h"
#include "db/file_info.h"
#include "db/ocr_queue.h"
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
  for (const auto& root : normalize_root_list(settings.roots)) {
    if (paths::path_key_has_prefix(record, paths::make_path_key(root))) {
      under_root = true;
      break;
    }
  }
  if (!under_root) return false;
  for (const auto& ex : settings.exclude_roots) {
    if (paths::path_key_has_prefix(record, paths::make_path_key(ex))) return false;
  }
  return true;
}

bool index_file_batch(std::vector<FoundFile> files, Indexer& indexer) {
  if (files.empty()) return false;
  order_for_extraction(files);
  const std::uint64_t total = files.size();
  indexer.events.send(event::TextStageStarted{total});
  bool stored = false;
  bool pending_change = false;
  bool storage_failed = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (indexer.cancel_requested.load()) break;
    const FoundFile& f = files[i];
    indexer.events.send(event::TextStageFile{file_name_text(f.record.path), i + 1, total});
    auto reply = worker::send_worker_request(*indexer.workers->background,
                                             worker::WorkerRequest{worker::request::Extract{f.record.path}});
    {
      std::shared_lock settings_lock(indexer.settings->mutex);
      if (file_still_wanted(f.record, indexer.settings->value)) {
        std::lock_guard db_lock(indexer.db_writer->mutex);
        db::Connection& conn = indexer.db_writer->conn;
        const auto mtime = f.mtime_secs;
        const auto size = static_cast<std::int64_t>(f.size_bytes);
        const auto priority = static_cast<std::int32_t>(f.priority);
        std::optional<db::DbStatus> written;  // none: nothing to store for this reply
        if (!reply) {
          written = db::record_failed_file(conn, f.record, mtime, size, reply.error().message,
                                           false, true);
        } else if (auto* ex = std::get_if<worker::response::Extracted>(&*reply)) {
          if (ex->encrypted) {
            written =
                db::record_failed_file(conn, f.record, mtime, size, kEncryptedMessage, true, false);
          } else {
            auto id = db::store_extracted_file(conn, f.record, mtime, size, std::move(ex->pages), ex->outline, priority);
            if (id) {
              (void)db::store_file_info(conn, *id, ex->info);
              written = db::enqueue_ocr_pages(conn, *id, ex->ocr_regions, priority);
              indexer.embeddings_wanted.store(true);
              stored = true;
              pending_change = true;
            } else {
              written = std::unexpected(id.error());
            }
          }
        } else if (auto* err = std::get_if<worker::response::Error>(&*reply)) {
          written = db::record_failed_file(conn, f.record, mtime, size, err->message,
                                           err->encrypted, err->transient);
        }
        if (written && *written) {
          note_index_written(indexer);
          stored = true;
          pending_change = true;
        } else if (written) {
          indexer.unstored_files.add(written->error().message);
          if (pause_on_storage_failure(indexer, written->error())) {
            storage_failed = true;
          } else {
            log()->debug("storing {} failed: {}", paths::path_display_text(f.record.path),
                         written->error().message);
          }
        }
      }
    }
    if (storage_failed) {
      // The rest of the batch waits for the pause to end; the scan that
      // follows it finds these files again.
      indexer.rescan_requested.store(true);
      break;
    }
    if ((i + 1) % kIndexChangedEvery == 0 && pending_change) {
      indexer.events.send(event::IndexChanged{});
      pending_change = false;
    }
  }
  if (pending_change) indexer.events.send(event::IndexChanged{});
  indexer.events.send(event::TextStageFinished{total});
  return stored;
}

bool read_document_info_pass(Indexer& indexer) {
  std::vector<std::pair<std::int64_t, fs::path>> selection;
  {
    std::lock_guard lock(indexer.db_writer->mutex);
    auto r = db::list_files_without_info(indexer.db_writer->conn, kInfoBatchSize);
    if (r) selection = std::move(*r);
  }
  if (selection.empty()) return false;
  std::vector<fs::path> paths;
  paths.reserve(selection.size());
  for (const auto& [id, path] : selection) paths.push_back(path);

  std::vector<records::PdfInfo> infos;
  auto batch = worker::send_worker_request(*indexer.workers->background,
                                           worker::WorkerRequest{worker::request::ReadInfo{paths}});
  if (batch) {
    if (auto* info = std::get_if<worker::response::Info>(&*batch); info && info->infos.size() == paths.size()) {
      infos = std::move(info->infos);
    }
  }
  if (infos.size() != paths.size()) {
    infos.clear();
    for (const auto& path : paths) {
      records::PdfInfo facts;
      auto one = worker::send_worker_request(*indexer.workers->background,
                                             worker::WorkerRequest{worker::request::ReadInfo{{path}}});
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
    updates.push_back(db::FileInfoUpdate{selection[i].first, infos[i].author, infos[i].created_secs, infos[i].title});
  }
  {
    std::lock_guard lock(indexer.db_writer->mutex);
    if (auto r = db::update_file_info(indexer.db_writer->conn, updates); !r) {
      if (!pause_on_storage_failure(indexer, r.error())) {
        log()->debug("writing document facts failed: {}", r.error().message);
      }
    } else {
      note_index_written(indexer);
    }
  }
  return true;
}

}  // namespace marl_core::indexer
