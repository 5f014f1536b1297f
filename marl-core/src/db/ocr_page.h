#pragma once

// Storing the OCR result of one queued page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "db/connection.h"
#include "worker/records.h"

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
                              const worker::OcrPageOutput& page);

// Lower-cased words of at least two characters (runs of alphanumerics).
using KnownWords = std::unordered_set<std::string>;
void add_known_words(std::string_view text, KnownWords& known);

// Advances `remaining` past the next box worth adding and returns it; nothing
// when the boxes are exhausted. A box is worth adding when it has at least
// three alphanumeric characters and fewer than 80% of its words of two or
// more characters are known.
const worker::OcrWordBox* long_word_filter_step(std::span<const worker::OcrWordBox>& remaining,
                                                const KnownWords& known);

}  // namespace marl_core::db
