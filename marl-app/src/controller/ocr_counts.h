#pragma once

// The counts of the "Read scanned pages" row and the dock while OCR runs:
// ocr_done_pages of ocr_pages_total, with ocr_pages_waiting still queued.
//
// Two reporters feed them (the OCR pass's progress and the refresh of the
// index counts), each with the pages read by OCR so far and the pages still
// queued. A queued page can also leave the queue unread: its file was read
// again, removed, or the page gave up. Such a page counts as handled, so
// within one run of the queue the done count never falls back and the total
// never shrinks; once the queue is empty the counts are the index's own.

#include <cstdint>

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// Writes ocr_pages_waiting := `waiting`, then ocr_done_pages and
// ocr_pages_total (= done + waiting) from `read` and the window's previous
// counts: while pages were already waiting, every page that left the queue
// since then (the fall of the waiting count) adds to the done count, which
// is never below `read`; otherwise done = `read`. UI thread.
void show_ocr_counts(ui::AppWindowApi& window, std::int64_t read, std::int64_t waiting);

}  // namespace marlpdf::controller
