#pragma once

// Storing everything the index keeps about one extracted PDF. The rows come
// worked out (content/extracted_file.h); this layer writes them as given.

#include <cstdint>
#include <optional>
#include <string_view>

#include "content/extracted_file.h"
#include "db/connection.h"
#include "paths/path_key.h"
#include "records/records.h"

namespace marl_core::db {

// The OCR work an earlier row of the same file holds, when that row was
// extracted from the same bytes (same key and the same `content_sha256`):
// the pages OCR read as a whole and the native pages with picture words. A
// file that was only touched thus keeps its OCR work, whatever its new
// modification time; a file rewritten with other bytes, even at the same
// size and page count, carries nothing. A row stored without a digest (from
// before digests, or when the file could not be read through) carries its
// work only to the same `mtime` and `size`: an unchanged file that a newer
// extraction reads again. A re-extraction without a digest carries nothing.
DbResult<content::EarlierOcr> read_earlier_ocr(Connection& conn, const paths::PathRecord& record,
                                               std::int64_t mtime, std::int64_t size,
                                               std::string_view content_sha256);

// Writes the file row, its document facts (when given), one full-text and
// one metadata row per page, the acronyms and the OCR queue rows in one
// transaction, in place of the file's earlier pages, queue rows, figures,
// acronyms and embeddings, and returns the file's id (kept across
// re-extractions). The file is "partial_ocr" with one scanned page per queue
// row, or "indexed" without any. `content_sha256` (lowercase hex, or empty
// when unknown: stored as NULL) names the bytes the rows were read from.
// Nothing of the call remains when it fails.
//
// `rows` should be worked out from read_earlier_ocr under the same hold of
// the writer's lock, so that no OCR result lands in between.
DbResult<std::int64_t> store_extracted_file(Connection& conn, const paths::PathRecord& record,
                                            std::int64_t mtime, std::int64_t size,
                                            std::string_view content_sha256,
                                            std::int32_t priority,
                                            const content::ExtractedFileRows& rows,
                                            const std::optional<records::PdfInfo>& info);

}  // namespace marl_core::db
