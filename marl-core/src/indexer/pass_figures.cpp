// The figure pass: one file per call, up to six of its waiting pages sent to
// the background worker for layout detection, the result stored.

#include "indexer/pass_figures.h"

#include <chrono>
#include <string>
#include <vector>

#include "content/figures.h"
#include "db/figures.h"
#include "indexer/pass_cycles.h"
#include "paths/path_key.h"
#include "runtime/logging.h"

namespace marl_core::indexer {

bool is_layout_engine_unavailable(std::string_view message) {
  return message.starts_with("layout model missing") ||
         message.starts_with("Failed to load layout detector") ||
         message.starts_with("Pdfium unavailable");
}

namespace {

// The pages' rows, worked out from what the index holds of them, in one
// transaction. Only pages still as listed take the results: the writer was
// let go while the worker worked, and a re-extraction meanwhile may have
// given the listed rowids to new pages, which wait for results of their own.
db::DbStatus store_figure_results(db::Connection& conn, const db::LayoutCandidates& listed,
                                  std::span<const records::PageFigures> results) {
  auto candidates = db::still_listed_candidates(conn, listed);
  if (!candidates) return std::unexpected(candidates.error());
  if (candidates->pages.empty()) return {};
  auto base = db::read_figure_base(conn, *candidates);
  if (!base) return std::unexpected(base.error());
  return db::store_page_figures(conn, candidates->file_id,
                                content::page_figure_rows(*base, results));
}

// The rowids of the listed pages that are still as listed (see above).
db::DbResult<std::vector<std::int64_t>> still_listed_rowids(db::Connection& conn,
                                                            const db::LayoutCandidates& listed) {
  auto candidates = db::still_listed_candidates(conn, listed);
  if (!candidates) return std::unexpected(candidates.error());
  std::vector<std::int64_t> rowids;
  for (const auto& page : candidates->pages) rowids.push_back(page.rowid);
  return rowids;
}

}  // namespace

bool figure_pass(Indexer& ix, PassServices& services) {
  if (!ix.settings->read([](const appdata::AppSettings& s) { return s.ocr_enabled; })) return false;
  if (!services.layout_model_present || !services.layout_model_present()) return false;
  // A detector that could not be loaded is not loaded again until its wait
  // ran out or its files changed, and then on a fresh worker.
  const std::string engine_files = services.engine_files ? services.engine_files() : std::string();
  if (services.layout_engine.holding_off(ix.clock->now(), engine_files)) return false;
  if (services.layout_engine.files_changed_since_failure(engine_files) &&
      services.recycle_background)
    services.recycle_background();

  auto log = runtime::logger_for("marl_core::indexer");
  db::LayoutCandidates candidates;
  const bool found = ix.db_writer->with([&](db::Connection& conn) {
    auto listed = db::list_layout_candidates(conn, kFigurePagesPerRequest);
    if (!listed) {
      log->warn("figure job query failed: {}", listed.error().message);
      return false;
    }
    if (!*listed || (*listed)->pages.empty()) return false;
    candidates = std::move(**listed);
    return true;
  });
  if (!found) return false;

  worker::request::Figures req;
  req.path = candidates.path;
  std::vector<std::int64_t> rowids;
  for (const auto& page : candidates.pages) {
    req.pages.push_back(records::FigurePageRequest{page.page_num, page.multi_line_context,
                                                   !page.is_ocr, page.word_boxes});
    rowids.push_back(page.rowid);
  }
  auto reply = services.send_background(worker::WorkerRequest{std::move(req)});
  // A stop ends the request in flight: no try of the batch is spent on it.
  if (!reply && ix.stop_requested()) return false;

  // A failure that may pass (a worker crash or time-out, a file that could
  // not be opened, a batch that could not be stored) leaves the pages waiting
  // for another try (a bounded number per batch); a missing model or library
  // leaves them waiting without a try and the pass reports no work.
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
  // Whether the pass goes on to report the pages still waiting.
  enum class Next { Report, Paused, EngineUnavailable };
  const Next next = ix.db_writer->with([&](db::Connection& conn) {
    bool mark = true;
    if (!reply) {
      log->warn("figure layout error: {}", reply.error().message);
      may_pass(true, reply.error().message);
    } else if (auto* figs = std::get_if<worker::response::Figures>(&*reply)) {
      auto stored = store_figure_results(conn, candidates, figs->pages);
      if (stored) {
        mark = false;
        note_index_written(ix);
        ix.events.send(event::IndexChanged{});
      } else if (pause_on_storage_failure(ix, stored.error())) {
        return Next::Paused;  // the pages keep waiting for figure detection
      } else {
        log->warn("storing figures of {} failed: {}", paths::path_display_text(candidates.path),
                  stored.error().message);
        may_pass(true, stored.error().message);
      }
    } else if (auto* err = std::get_if<worker::response::Error>(&*reply);
               err && err->transient && is_layout_engine_unavailable(err->message)) {
      engine_unavailable = true;
      const auto held = services.layout_engine.fail(ix.clock->now(), engine_files);
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(held.wait).count();
      if (held.started) {
        log->warn("figure layout failed: {}; figure detection waits {} s", err->message, secs);
      } else {
        log->debug("figure layout failed: {}; figure detection waits {} s", err->message, secs);
      }
    } else if (err) {
      log->warn("figure layout failed: {}", err->message);
      may_pass(err->transient, err->message);
    } else {
      log->warn("figure layout returned unexpected response");
    }
    if (engine_unavailable) return Next::EngineUnavailable;
    if (mark && !retry_later) {
      // Given up: the pages are done without figures. Should that fail too
      // they stay waiting and come again.
      auto current = still_listed_rowids(conn, candidates);
      auto r = current ? db::mark_layout_done(conn, *current)
                       : db::DbStatus(std::unexpected(current.error()));
      if (!r) {
        if (pause_on_storage_failure(ix, r.error())) return Next::Paused;
        log->warn("marking figure pages of {} done failed: {}",
                  paths::path_display_text(candidates.path), r.error().message);
      } else {
        note_index_written(ix);
      }
    }
    if (!retry_later) services.figure_failures.erase(batch_key);
    return Next::Report;
  });
  if (next == Next::EngineUnavailable) return false;
  if (reply) services.layout_engine.succeed();
  if (next == Next::Paused) return true;

  auto pending =
      ix.db_writer->with([](db::Connection& conn) { return db::count_layout_pending(conn); });
  if (pending) ix.events.send(event::FigurePagesPending{static_cast<std::uint64_t>(*pending)});
  return true;
}

}  // namespace marl_core::indexer
