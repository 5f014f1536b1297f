// The OCR queue pass: one queued page per call, read by the background worker
// at 150 dpi and stored in place of the page's old text.

#include "indexer/pass_ocr.h"

#include <chrono>
#include <string>
#include <string_view>

#include "content/ocr_page.h"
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

std::shared_ptr<spdlog::logger> log() { return runtime::logger_for("marl_core::indexer"); }

void send_progress(Indexer& ix, const std::string& file_name, const db::OcrWork& work,
                   std::uint32_t page) {
  ix.events.send(event::OcrProgress{file_name, static_cast<std::uint64_t>(work.ocr_pages),
                                    static_cast<std::uint64_t>(work.queued_pages), page});
}

// The page's new rows, worked out from what the index holds of it, in one
// transaction; false when the result came late.
db::DbResult<bool> store_ocr_result(db::Connection& conn, std::int64_t file_id,
                                    const records::OcrPageOutput& page) {
  auto base = db::read_ocr_page_base(conn, file_id, page.page_num);
  if (!base) return std::unexpected(base.error());
  if (!*base) return false;
  return db::store_ocr_page(conn, file_id, content::ocr_page_rows(**base, page));
}

// The entry goes without a result. When that fails the entry stays and the
// page is read again at a later pass; the error is logged here unless it is
// a storage failure, which the caller turns into a pause.
db::DbStatus drop_entry(db::Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  auto r = db::drop_ocr_queue_entry(conn, file_id, page_num);
  if (!r && !is_storage_failure(r.error())) {
    log()->warn("dropping the OCR queue entry of file {} page {} failed: {}", file_id, page_num,
                r.error().message);
  }
  return r;
}

// Tells the window why scanned pages wait, once for each new reason: the
// pass itself only waits, and a queue that never moves says nothing.
void note_ocr_unavailable(Indexer& ix, PassServices& services, std::string reason) {
  if (services.ocr_unavailable_sent == reason) return;
  services.ocr_unavailable_sent = reason;
  ix.events.send(event::OcrUnavailable{std::move(reason)});
}

// The worker's reason without its "OCR unavailable: " lead.
std::string unavailable_reason(std::string_view message) {
  constexpr std::string_view lead = "OCR unavailable: ";
  if (message.starts_with(lead)) message.remove_prefix(lead.size());
  return std::string(message);
}

}  // namespace

bool is_ocr_engine_unavailable(std::string_view message) {
  // The worker's texts for an engine it could not build or a library it
  // could not load; nothing about the page itself.
  return message.starts_with("OCR unavailable") || message.starts_with("Pdfium unavailable");
}

db::DbStatus log_ocr_failure(db::Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                             std::string_view message) {
  auto deferred = db::defer_ocr_page(conn, file_id, page_num);
  if (!deferred) {
    if (!is_storage_failure(deferred.error())) {
      log()->warn("OCR failure for file {} page {}: {}; deferral failed: {}", file_id, page_num,
                  message, deferred.error().message);
    }
    return std::unexpected(deferred.error());
  }
  if (*deferred) {
    log()->warn("OCR failure for file {} page {}: {}; retrying", file_id, page_num, message);
  } else {
    log()->warn("OCR failure for file {} page {}: {}; giving up", file_id, page_num, message);
  }
  return {};
}

bool ocr_queue_pass(Indexer& ix, PassServices& services) {
  if (!ix.settings->read([](const appdata::AppSettings& s) { return s.ocr_enabled; })) return false;
  // Without the models every request would fail; the queue waits for them
  // instead of spending its pages' tries.
  if (const auto missing =
          services.missing_ocr_model ? services.missing_ocr_model() : std::nullopt) {
    note_ocr_unavailable(ix, services, paths::path_in_message(*missing) + " is missing");
    return false;
  }
  // An engine that could not be built is not asked again until its wait ran
  // out or its files changed, and then on a fresh worker.
  const std::string engine_files = services.engine_files ? services.engine_files() : std::string();
  if (services.ocr_engine.holding_off(ix.clock->now(), engine_files)) return false;
  if (services.ocr_engine.files_changed_since_failure(engine_files) && services.recycle_background)
    services.recycle_background();

  std::optional<db::OcrQueueEntry> entry;
  db::OcrWork before;
  std::vector<records::NormRect> regions;
  ix.db_writer->with([&](db::Connection& conn) {
    auto next = db::next_ocr_page(conn);
    if (!next) {
      // Asked again at every idle tick: a damaged page would repeat the
      // warning four times a second.
      if (ix.ocr_queue_failure.note(next.error().message))
        log()->warn("reading the OCR queue failed: {}", next.error().message);
      else
        log()->debug("still cannot read the OCR queue: {}", next.error().message);
      return;
    }
    ix.ocr_queue_failure.clear();
    if (!*next) return;
    entry = std::move(**next);
    before = db::count_ocr_work(conn);
    auto read = db::read_ocr_regions(conn, entry->file_id, entry->page_num);
    if (read) {
      regions = std::move(*read);
    } else {
      log()->warn("reading the OCR areas of file {} page {} failed: {}; reading the whole page",
                  entry->file_id, entry->page_num, read.error().message);
    }
  });
  if (!entry) return false;
  const std::int64_t file_id = entry->file_id;
  const std::uint32_t page = entry->page_num;
  const auto name = entry->path.filename();
  const std::string file_name = name.empty() ? std::string() : paths::path_display_text(name);
  send_progress(ix, file_name, before, page);

  worker::request::Ocr req;
  req.path = entry->path;
  req.pages = {page};
  req.dpi = kOcrDpi;
  req.regions = std::move(regions);
  auto reply = services.send_background(worker::WorkerRequest{std::move(req)});
  if (!reply && ix.stop_requested()) {
    // A stop ends the request in flight: that is no failure of the page,
    // which keeps its place and its tries.
    return false;
  }

  bool engine_unavailable = false;
  // The first write that failed, if any; a storage failure pauses the pass
  // before it records anything else for the page.
  const std::optional<db::DbError> failed_write =
      ix.db_writer->with([&](db::Connection& conn) -> std::optional<db::DbError> {
        std::optional<db::DbError> failed;
        auto wrote = [&](db::DbStatus r) {
          if (!r && !failed) failed = std::move(r).error();
        };
        if (!reply) {
          wrote(log_ocr_failure(conn, file_id, page, reply.error().message));
          return failed;
        }
        std::visit(Overloaded{
                       [&](const worker::response::Error& e) {
                         if (e.transient && is_ocr_engine_unavailable(e.message)) {
                           engine_unavailable = true;
                           const auto held = services.ocr_engine.fail(ix.clock->now(), engine_files);
                           note_ocr_unavailable(ix, services, unavailable_reason(e.message));
                           const auto secs =
                               std::chrono::duration_cast<std::chrono::seconds>(held.wait).count();
                           if (held.started) {
                             log()->warn("OCR failed for file {} page {}: {}; OCR waits {} s",
                                         file_id, page, e.message, secs);
                           } else {
                             log()->debug("OCR failed for file {} page {}: {}; OCR waits {} s",
                                          file_id, page, e.message, secs);
                           }
                           return;
                         }
                         log()->warn("OCR failed for file {} page {}: {}", file_id, page,
                                     e.message);
                         if (e.transient) {
                           wrote(log_ocr_failure(conn, file_id, page, e.message));
                         } else {
                           wrote(drop_entry(conn, file_id, page));
                         }
                       },
                       [&](const worker::response::OcrDone& done) {
                         if (done.pages.empty()) {
                           wrote(drop_entry(conn, file_id, page));
                           return;
                         }
                         auto stored = store_ocr_result(conn, file_id, done.pages.front());
                         if (!stored && is_storage_failure(stored.error())) {
                           // Not the page's fault: it keeps its tries.
                           failed = stored.error();
                         } else if (!stored) {
                           // Counted as a failed try, so a page whose store keeps
                           // failing leaves the queue after its tries.
                           wrote(log_ocr_failure(conn, file_id, page, stored.error().message));
                         } else if (!*stored) {
                           // A late result for a file that is no longer indexed:
                           // nothing is stored and its leftover queue row goes.
                           wrote(drop_entry(conn, file_id, page));
                         }
                         ix.set_embeddings_wanted(true);
                         ix.events.send(event::IndexChanged{});
                       },
                       [&](const auto&) { wrote(drop_entry(conn, file_id, page)); },
                   },
                   *reply);
        return failed;
      });
  if (engine_unavailable) {
    // The page keeps its place and its tries; the pass reports no work so
    // the other passes go on until the engine can be built.
    return false;
  }
  if (reply) {
    services.ocr_engine.succeed();
    if (services.ocr_unavailable_sent) {
      services.ocr_unavailable_sent.reset();
      ix.events.send(event::OcrAvailable{});
    }
  }
  if (!failed_write) {
    note_index_written(ix);
  } else if (pause_on_storage_failure(ix, *failed_write)) {
    return true;
  }

  const db::OcrWork after =
      ix.db_writer->with([](db::Connection& conn) { return db::count_ocr_work(conn); });
  send_progress(ix, file_name, after, page);
  return true;
}

}  // namespace marl_core::indexer
