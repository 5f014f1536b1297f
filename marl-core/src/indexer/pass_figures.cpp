// The figure pass: one file per call, up to six of its waiting pages sent to
// the background worker for layout detection, the result stored.

#include "indexer/pass_figures.h"

#include <vector>

#include "db/figures.h"
#include "indexer/pass_cycles.h"
#include "runtime/logging.h"

namespace marl_core::indexer {

bool is_layout_engine_unavailable(std::string_view message) {
  return message.starts_with("layout model missing") ||
         message.starts_with("Failed to load layout detector") ||
         message.starts_with("Pdfium unavailable");
}

bool figure_pass(Indexer& ix, PassServices& services) {
  {
    std::shared_lock lock(ix.settings->mutex);
    if (!ix.settings->value.ocr_enabled) return false;
  }
  if (!services.layout_model_present || !services.layout_model_present()) return false;

  auto log = runtime::logger_for("marl_core::indexer");
  db::LayoutCandidates candidates;
  {
    std::lock_guard lock(ix.db_writer->mutex);
    auto listed = db::list_layout_candidates(ix.db_writer->conn, kFigurePagesPerRequest);
    if (!listed) {
      log->warn("figure job query failed: {}", listed.error().message);
      return false;
    }
    if (!*listed || (*listed)->pages.empty()) return false;
    candidates = std::move(**listed);
  }

  worker::request::Figures req;
  req.path = candidates.path;
  std::vector<std::int64_t> rowids;
  for (const auto& page : candidates.pages) {
    req.pages.push_back(records::FigurePageRequest{page.page_num, page.multi_line_context,
                                                   !page.is_ocr, page.word_boxes});
    rowids.push_back(page.rowid);
  }
  auto reply = services.send_background(worker::WorkerRequest{std::move(req)});

  // A failure that may pass leaves the pages waiting for another try (a
  // bounded number per batch); a missing model or library leaves them
  // waiting without a try and the pass reports no work.
  const std::int64_t batch_key = rowids.front();
  bool retry_later = false;
  bool engine_unavailable = false;
  auto may_pass = [&](bool transient, std::string_view message) {
    if (!transient) return;
    if (is_layout_engine_unavailable(message)) {
      engine_unavailable = true;
      return;
    }
    if (++services.figure_failures[batch_key] < kFigureBatchTries) retry_later = true;
  };
  {
    std::lock_guard lock(ix.db_writer->mutex);
    auto& conn = ix.db_writer->conn;
    bool mark = true;
    if (!reply) {
      log->warn("figure layout error: {}", reply.error().message);
      may_pass(true, reply.error().message);
    } else if (auto* figs = std::get_if<worker::response::Figures>(&*reply)) {
      auto stored = db::store_page_figures(conn, candidates, figs->pages);
      if (stored) {
        mark = false;
        note_index_written(ix);
        ix.events.send(event::IndexChanged{});
      } else if (pause_on_storage_failure(ix, stored.error())) {
        return true;  // the pages keep waiting for figure detection
      } else {
        log->warn("storing figures failed: {}", stored.error().message);
      }
    } else if (auto* err = std::get_if<worker::response::Error>(&*reply)) {
      log->warn("figure layout failed: {}", err->message);
      may_pass(err->transient, err->message);
    } else {
      log->warn("figure layout returned unexpected response");
    }
    if (engine_unavailable) return false;
    if (mark && !retry_later) {
      if (auto marked = db::mark_layout_done(conn, rowids); !marked) {
        if (pause_on_storage_failure(ix, marked.error())) return true;
      } else {
        note_index_written(ix);
      }
    }
    if (!retry_later) services.figure_failures.erase(batch_key);
  }

  {
    std::lock_guard lock(ix.db_writer->mutex);
    if (auto pending = db::count_layout_pending(ix.db_writer->conn)) {
      ix.events.send(event::FigurePagesPending{static_cast<std::uint64_t>(*pending)});
    }
  }
  return true;
}

}  // namespace marl_core::indexer
