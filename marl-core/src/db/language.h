#pragma once

// The language vote of each indexed file (`files.english`): NULL not voted,
// 1 English, 0 not English, -1 too little text. The indexer chooses the
// embedding profile from the counts.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace marl_core::db {

// Votes up to `limit` files whose flag is NULL and whose status is indexed or
// partial_ocr, over the language sample of their stored pages
// (content/language.h), in one transaction; returns how many files were
// voted.
DbResult<std::int64_t> detect_file_languages(Connection& conn, std::int64_t limit);

// (files with english = 1, files with english = 0).
DbResult<std::pair<std::int64_t, std::int64_t>> count_language_flags(Connection& conn);

}  // namespace marl_core::db
