#include "controller/indexing/index_reset.h"

#include <fmt/format.h>

#include "controller/core/toasts.h"
#include "controller/library/pin_list.h"
#include "controller/search/clear_search.h"
#include "controller/search/scope.h"
#include "controller/viewer/viewer_open.h"
#include "db/migrate.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace {

void show_empty_index(ui::AppWindowApi& window) {
  window.write_indexed_file_count(0);
  window.write_text_file_count(0);
  window.write_scanned_file_count(0);
  window.write_ocr_pages_total(0);
  window.write_ocr_done_pages(0);
  window.write_ocr_pages_waiting(0);
  window.write_reading_text(false);
  window.write_read_text_done(0);
  window.write_read_text_total(0);
  window.write_scanning(false);
  window.write_index_current_file(QString());
  window.write_index_detail_count(0);
  window.write_indexed_count_text(QStringLiteral("0 PDFs indexed"));
}

}  // namespace

void forget_old_index(const ControllerHandle& h) {
  // File ids start again with the new index: each pin keeps its path and
  // is looked up again after the rescan, rather than naming whichever file
  // takes its old id.
  const auto forget_ids = [](std::vector<PinRecord>& pins) {
    for (PinRecord& pin : pins) {
      pin.file_id = -1;
      pin.file_name = pin.path.filename().string();
    }
  };
  h.pins->with(forget_ids);
  h.saved_pins->with(forget_ids);
  forget_viewer_file_ids(h);
  search_ux::forget_scope_file_id(h);
  h.indexer->request_rescan();
  h.chunk_index->with([](marl_core::query::ChunkIndex& index) { index = {}; });
  h.query_vector_cache->with([](auto& cache) { cache.reset(); });
  h.rerank_cache->with([](auto& cache) { cache.reset(); });
  h.landing_cache->with([](auto& cache) { cache.reset(); });
}

void reset_index_task(const ControllerHandle& h) {
  h.runtime->spawn([h] {
    // The writer's lock is held from the reset to the end, so the indexer
    // cannot write between the reset and the emptied caches.
    h.index_db->with([&](marl_core::db::Connection& conn) {
      if (auto reset = marl_core::db::reset_index(conn); !reset) {
        post_toast(h, fmt::format("Could not clear index: {}", reset.error().message));
        return;
      }
      forget_old_index(h);
      ui::post_to_window(h.window, [h](ui::AppWindowApi& window) {
        if (window_on_ui_thread(h) == nullptr) return;
        show_index_cleared(h, window);
        stage::refresh_pins_model(h, window);
      });
    });
  });
}

void replace_damaged_index_task(const ControllerHandle& h) {
  h.runtime->spawn([h] {
    if (auto replaced = h.services->replace_damaged_index(); !replaced) {
      marl_core::runtime::logger_for("marlpdf::controller")
          ->error("the damaged index could not be replaced: {}", replaced.error().message);
      post_toast(h, fmt::format("Could not rebuild the damaged index: {}", replaced.error().message));
      return;
    }
    // As after a reset: nothing read from the old index stays.
    h.index_db->with([&](marl_core::db::Connection&) { forget_old_index(h); });
    ui::post_to_window(h.window, [h](ui::AppWindowApi& window) {
      if (window_on_ui_thread(h) == nullptr) return;
      show_index_replaced(h, window);
    });
  });
}

void show_index_cleared(const ControllerHandle& h, ui::AppWindowApi& window) {
  clear_search(h, window);
  show_empty_index(window);
  window.show_toast(QStringLiteral("Index cleared"));
}

void show_index_replaced(const ControllerHandle& h, ui::AppWindowApi& window) {
  forget_search_results(h, window);
  show_empty_index(window);
  window.show_toast(QString::fromUtf8(kIndexReplacedNotice.data(),
                                      static_cast<qsizetype>(kIndexReplacedNotice.size())));
  stage::refresh_pins_model(h, window);
  // A search that failed on the damaged index shows its outcome on the new
  // one.
  send_search_trigger(h, kTriggerRefresh);
}

}  // namespace marlpdf::controller
