#pragma once

// Storing the OCR result of one queued page. The page's new rows come worked
// out (content/ocr_page.h) from what read_ocr_page_base returns; this layer
// writes them as given.

#include <cstdint>
#include <optional>

#include "content/ocr_page.h"
#include "db/connection.h"

namespace marl_core::db {

// What the index holds of the page a result is for: the file's chrome keys,
// the page's texts (when it has a row), whether only its picture areas were
// queued and whether its text layer was found unsound. Nothing when the result comes late: the file is no longer
// indexed (status "indexed" or "partial_ocr") or the page's queue row is
// gone, because it failed or was extracted again meanwhile; storing it would
// revive a failed file or undo newer text. A file id without a row is an
// error. A single read.
DbResult<std::optional<content::OcrPageBase>> read_ocr_page_base(Connection& conn,
                                                                 std::int64_t file_id,
                                                                 std::uint32_t page_num);

// Writes the rows in one transaction: a page without a row is inserted; a
// page with one gets the new card (when `rows` says it replaces the text),
// its source and word blob, and loses its embeddings. The page's queue entry
// goes and the file's counters and status are brought up to date.
//
// Returns false, writing nothing, when the result came late after all (the
// queue row is gone or the file is no longer indexed): `rows` should be
// worked out from read_ocr_page_base under the same hold of the writer's
// lock.
DbResult<bool> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const content::OcrPageRows& rows);

// Sets `kept_layer` on the "ocr" pages whose body holds a text layer their
// reading kept (content::body_keeps_a_layer), for rows written before the
// column told them apart: run once, when the column is added.
DbStatus mark_kept_layers_of_older_rows(Connection& conn);

}  // namespace marl_core::db
