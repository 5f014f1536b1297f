#pragma once

// Storing the OCR result of one queued page.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>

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

// Lower-cased words of at least two characters (runs of alphanumerics).
using KnownWords = std::unordered_set<std::string>;
void add_known_words(std::string_view text, KnownWords& known);

// Advances `remaining` past the next box worth adding and returns it; nothing
// when the boxes are exhausted. A box is worth adding when it has at least
// three alphanumeric characters and fewer than 80% of its words of two or
// more characters are known.
const records::OcrWordBox* long_word_filter_step(std::span<const records::OcrWordBox>& remaining,
                                                 const KnownWords& known);

}  // namespace marl_core::db
