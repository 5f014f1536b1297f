#pragma once

// Storing everything the index keeps about one extracted PDF. The rows come
// worked out (content/extracted_file.h); this layer writes them as given.

#include <cstdint>
#include <optional>

#include "content/extracted_file.h"
#include "db/connection.h"
#include "paths/path_key.h"
#include "records/records.h"

namespace marl_core::db {

// The OCR work an earlier row of the same file holds, when that row has the
// same key and size: the pages OCR read as a whole and the native pages with
// picture words. Nothing for any other file. When the row's mtime differs
// (the file was touched, or rewritten at the same size) the result also
// holds what the new extraction must match for the work to be carried.
DbResult<content::EarlierOcr> read_earlier_ocr(Connection& conn, const paths::PathRecord& record,
                                               std::int64_t mtime, std::int64_t size);

// Writes the file row, its document facts (when given), one full-text and
// one metadata row per page, the acronyms and the OCR queue rows in one
// transaction, in place of the file's earlier pages, queue rows, figures,
// acronyms and embeddings, and returns the file's id (kept across
// re-extractions). The file is "partial_ocr" with one scanned page per queue
// row, or "indexed" without any. Nothing of the call remains when it fails.
//
// `rows` should be worked out from read_earlier_ocr under the same hold of
// the writer's lock, so that no OCR result lands in between.
DbResult<std::int64_t> store_extracted_file(Connection& conn, const paths::PathRecord& record,
                                            std::int64_t mtime, std::int64_t size,
                                            std::int32_t priority,
                                            const content::ExtractedFileRows& rows,
                                            const std::optional<records::PdfInfo>& info);

}  // namespace marl_core::db
