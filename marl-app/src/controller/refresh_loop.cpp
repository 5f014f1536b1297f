#include "controller/refresh_loop.h"

#include <algorithm>
#include <limits>

#include "controller/ocr_counts.h"
#include "controller/startup_checks.h"
#include "controller/ui_post.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace {

int to_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

void run_refresh_loop(PokeChannel& pokes, const std::function<void()>& refresh,
                      std::chrono::steady_clock::duration pause) {
  for (;;) {
    if (!pokes.receive()) return;  // closed and empty
    bool pending = true;
    while (pending) {
      refresh();
      pending = false;
      const auto deadline = std::chrono::steady_clock::now() + pause;
      for (auto now = std::chrono::steady_clock::now(); now < deadline;
           now = std::chrono::steady_clock::now()) {
        if (pokes.receive_for(deadline - now)) {
          pending = true;
        } else if (pokes.is_closed()) {
          return;
        }
      }
    }
  }
}

void update_status_counts(const ControllerHandle& h) {
  // Posted under the lock: a reset of the index posts its zeros under it
  // too, so counts read before a reset never arrive after its zeros.
  h.index_db->with([&](marl_core::db::Connection& conn) {
    marl_core::db::IndexCounts counts;
    if (auto read = marl_core::db::read_index_counts(conn)) counts = *read;
    post_on_ui(h, [counts](ui::AppWindowApi& window) { show_index_counts(window, counts); });
  });
}

void show_index_counts(ui::AppWindowApi& window, const marl_core::db::IndexCounts& counts) {
  window.write_indexed_file_count(to_int(counts.indexed_files));
  // The engine's difference can be negative while files are being read; a
  // count is never shown below 0.
  window.write_text_file_count(to_int(std::max<std::int64_t>(counts.text_only_files, 0)));
  window.write_scanned_file_count(to_int(counts.files_with_scans));
  show_ocr_counts(window, counts.ocr_pages, counts.scanned_pages);
  window.write_indexed_count_text(QString::fromStdString(indexed_count_text(counts.indexed_files)));
}

}  // namespace marlpdf::controller
