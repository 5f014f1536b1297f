#include "controller/indexing/index_counts.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "controller/core/ui_post.h"
#include "controller/indexing/ocr_counts.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace {

int to_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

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

std::string indexed_count_text(std::int64_t count) {
  count = std::max<std::int64_t>(count, 0);
  return fmt::format("{} {} indexed", count, count == 1 ? "PDF" : "PDFs");
}

}  // namespace marlpdf::controller
