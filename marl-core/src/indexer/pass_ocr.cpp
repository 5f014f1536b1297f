// The OCR queue pass: one queued page per call, read by the background worker
// at 150 dpi and stored in place of the page's old text.

#include "indexer/pass_ocr.h"

#include <string_view>

#include "db/file_rows.h"
#include "db/ocr_page.h"
#include "db/ocr_queue.h"
#include "indexer/pass_cycles.h"
#include "paths/path_key.h"
#include "runtime/logging.h"
#include "runtime/sum_types.h"

namespace marl_core::indexer {

namespace {

using runtime::Overloaded;

void send_progress(Indexer& ix, const std::string& file_name, const db::OcrWork& work,
                   std::uint32_t page) {
  ix.events.send(event::OcrProgress{file_name, static_cast<std::uint64_t>(work.ocr_pages),
                                    static_cast<std::uint64_t>(work.queued_pages), page});
}

}  // namespace

bool is_ocr_engine_unavailable(std::string_view message) {
  // The worker's texts for an engine it could not build or a library it
  // could not load; nothing about the page itself.
  return message.starts_with("OCR unavailable") || message.starts_with("Pdfium unavailable");
}

db::DbStatus log_ocr_failure(db::Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                             std::string_view message) {
  auto log = runtime::logger_for("marl_core::indexer");
  auto deferred = db::defer_ocr_page(conn, file_id, page_num);
  if (!deferred) {
    if (!is_storage_failure(deferred.error())) {
      log->warn("OCR failure for file {} page {}: {}; deferral failed: {}", file_id, page_num,
                message, deferred.error().message);
    }
    return std::unexpected(deferred.error());
  }
  if (*deferred) {
    log->warn("OCR failure for file {} page {}: {}; retrying", file_id, page_num, message);
  } else {
    log->warn("OCR failure for file {} page {}: {}; giving up", file_id, page_num, message);
  }
  return {};
}

bool ocr_queue_pass(Indexer& ix, PassServices& services) {
  {
    std::shared_lock lock(ix.settings->mutex);
    if (!ix.settings->value.ocr_enabled) return false;
  }
  // Without the models every request would fail; the queue waits for them
  // instead of spending its pages' tries.
  if (services.ocr_models_present && !services.ocr_models_present()) return false;

  std::optional<db::OcrQueueEntry> entry;
  {
    std::lock_guard lock(ix.db_writer->mutex);
    auto next = db::next_ocr_page(ix.db_writer->conn);
    if (!next || !*next) return false;
    entry = std::move(**next);
  }
  const std::int64_t file_id = entry->file_id;
  const std::uint32_t page = entry->page_num;

  db::OcrWork before;
  std::vector<records::NormRect> regions;
  {
    std::lock_guard lock(ix.db_writer->mutex);
    before = db::count_ocr_work(ix.db_writer->conn);
    auto read = db::read_ocr_regions(ix.db_writer->conn, file_id, page);
    if (read) regions = std::move(*read);
  }
  const auto name = entry->path.filename();
  const std::string file_name = name.empty() ? std::string() : paths::path_display_text(name);
  send_progress(ix, file_name, before, page);

  worker::request::Ocr req;
  req.path = entry->path;
  req.pages = {page};
  req.dpi = kOcrDpi;
  req.regions = std::move(regions);
  auto reply = services.send_background(worker::WorkerRequest{std::move(req)});

  auto log = runtime::logger_for("marl_core::indexer");
  {
    std::lock_guard lock(ix.db_writer->mutex);
    auto& conn = ix.db_writer->conn;
    // The first write that failed, if any; a storage failure pauses the
    // pass before it records anything else for the page.
    std::optional<db::DbError> failed_write;
    auto wrote = [&](db::DbStatus r) {
      if (!r && !failed_write) failed_write = std::move(r).error();
    };
    if (!reply) {
      wrote(log_ocr_failure(conn, file_id, page, reply.error().message));
    } else {
      bool engine_unavailable = false;
      std::visit(Overloaded{
                     [&](const worker::response::Error& e) {
                       log->warn("OCR failed for file {} page {}: {}", file_id, page, e.message);
                       if (e.transient && is_ocr_engine_unavailable(e.message)) {
                         engine_unavailable = true;
                       } else if (e.transient) {
                         wrote(log_ocr_failure(conn, file_id, page, e.message));
                       } else {
                         wrote(db::drop_ocr_queue_entry(conn, file_id, page));
                       }
                     },
                     [&](const worker::response::OcrDone& done) {
                       if (done.pages.empty()) {
                         wrote(db::drop_ocr_queue_entry(conn, file_id, page));
                         return;
                       }
                       auto stored = db::store_ocr_page(conn, file_id, done.pages.front());
                       if (!stored && is_storage_failure(stored.error())) {
                         // Not the page's fault: it keeps its tries.
                         failed_write = stored.error();
                       } else if (!stored) {
                         // Counted as a failed try, so a page whose store keeps
                         // failing leaves the queue after its tries.
                         wrote(log_ocr_failure(conn, file_id, page, stored.error().message));
                       } else if (!*stored) {
                         // A late result for a file that is no longer indexed:
                         // nothing is stored and its leftover queue row goes.
                         wrote(db::drop_ocr_queue_entry(conn, file_id, page));
                       }
                       ix.embeddings_wanted.store(true);
                       ix.events.send(event::IndexChanged{});
                     },
                     [&](const auto&) { wrote(db::drop_ocr_queue_entry(conn, file_id, page)); },
                 },
                 *reply);
      if (engine_unavailable) {
        // The page keeps its place and its tries; the pass reports no work so
        // the other passes go on until the engine can be built.
        return false;
      }
    }
    if (!failed_write) {
      note_index_written(ix);
    } else if (pause_on_storage_failure(ix, *failed_write)) {
      return true;
    }
  }

  db::OcrWork after;
  {
    std::lock_guard lock(ix.db_writer->mutex);
    after = db::count_ocr_work(ix.db_writer->conn);
  }
  send_progress(ix, file_name, after, page);
  return true;
}

}  // namespace marl_core::indexer
