#pragma once

// Storing the OCR result of one queued page.

#include <cstdint>

#include "db/connection.h"
#include "records/records.h"

namespace marl_core::db {

// Writes the result in one transaction: a page queued as a whole gets the OCR
// text and becomes an "ocr" page; a native page whose picture areas were
// queued keeps its text and gains the OCR words it did not already contain
// (remembered in its word blob). The page's embeddings are dropped, its queue
// entry removed and the file's counters and status brought up to date.
//
// A result is stored only while the file is still indexed (status "indexed"
// or "partial_ocr") and the page's queue row still exists: a late result for
// a file that failed or was extracted again in the meantime is dropped, and
// the call returns false. A file id without a row is an error.
DbResult<bool> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const records::OcrPageOutput& page);

}  // namespace marl_core::db
