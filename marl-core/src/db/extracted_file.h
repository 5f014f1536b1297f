#pragma once

// Storing everything the index keeps about one extracted PDF.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "paths/path_key.h"
#include "records/records.h"

namespace marl_core::db {

// Writes the file row, one full-text and one metadata row per page, the
// document's acronyms, its language vote and a queue row for every page that
// still needs OCR, in one transaction, and returns the file's id (kept across
// re-extractions). When the file is unchanged (same key, mtime and size) text
// that earlier OCR produced is carried into the new rows instead of being
// queued again. Nothing of the call remains when it fails.
DbResult<std::int64_t> store_extracted_file(Connection& conn, const paths::PathRecord& record,
                                            std::int64_t mtime, std::int64_t size,
                                            std::vector<records::ExtractedPage> pages,
                                            std::span<const records::OutlineEntry> outline,
                                            std::int32_t priority);

// `text` followed, for each word in order, by "\n" and the word's text.
std::string append_ocr_words(std::string_view text, std::span<const records::OcrWordBox> words);

}  // namespace marl_core::db
