#pragma once

// Pieces of the OCR queue pass that other code and tests reach directly.

#include <cstdint>
#include <string_view>

#include "db/connection.h"

namespace marl_core::indexer {

inline constexpr float kOcrDpi = 150.0F;

// Records one failed try of a queued page (at most three in all, each retry
// 1000 lower in priority) and logs whether it is retried or given up.
// Returns the error when the try could not be recorded; it is logged here
// unless it is a storage failure (see storage_pause.h), which the caller
// turns into a pause.
db::DbStatus log_ocr_failure(db::Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                             std::string_view message);

// Whether a transient worker error names an OCR engine (models, runtime or
// PDF library) that could not be loaded rather than a problem of the page.
bool is_ocr_engine_unavailable(std::string_view message);

}  // namespace marl_core::indexer
