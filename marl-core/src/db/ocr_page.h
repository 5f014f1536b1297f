#pragma once

// Storing the OCR result of one queued page.

#include <cstdint>
#include <string_view>

#include "db/connection.h"
#include "records/records.h"

namespace marl_core::db {

// How an OCR result meets the text a page already has.
enum class OcrMerge {
  Replace,          // the OCR text becomes the page's text: an "ocr" page
  AddMissingWords,  // the page keeps its text and gains the OCR words it lacks
};

// The choice for one page: `page_exists` (the page has a row),
// `regions_queued` (only picture regions of it were queued) and its body
// text. OCR reads a page worse than a sound text layer does, so a page keeps
// its text unless it has none: no row, no letter or digit, or a text layer
// that looks garbled (text::looks_garbled).
OcrMerge choose_ocr_merge(bool page_exists, bool regions_queued, std::string_view page_text);

// Writes the result in one transaction, merged as choose_ocr_merge says; the
// words added to a kept text are remembered in the page's word blob. The
// page's embeddings are dropped, its queue entry removed and the file's
// counters and status brought up to date.
//
// A result is stored only while the file is still indexed (status "indexed"
// or "partial_ocr") and the page's queue row still exists: a late result for
// a file that failed or was extracted again in the meantime is dropped, and
// the call returns false. A file id without a row is an error.
DbResult<bool> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const records::OcrPageOutput& page);

}  // namespace marl_core::db
