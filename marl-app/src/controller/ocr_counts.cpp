#include "controller/ocr_counts.h"

#include <algorithm>
#include <limits>

#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace {

int to_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

void show_ocr_counts(ui::AppWindowApi& window, std::int64_t read, std::int64_t waiting) {
  read = std::max<std::int64_t>(read, 0);
  waiting = std::max<std::int64_t>(waiting, 0);
  const std::int64_t was_waiting = window.ocr_pages_waiting();
  std::int64_t done = read;
  if (was_waiting > 0 && waiting > 0) {
    // The same run of the queue: what left it since the last report was
    // handled, read or not. New pages in the queue only raise the total.
    const std::int64_t left = std::max<std::int64_t>(was_waiting - waiting, 0);
    done = std::max(read, std::int64_t{window.ocr_done_pages()} + left);
  }
  window.write_ocr_pages_waiting(to_int(waiting));
  window.write_ocr_done_pages(to_int(done));
  window.write_ocr_pages_total(to_int(done + waiting));
}

}  // namespace marlpdf::controller
