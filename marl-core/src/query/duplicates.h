#pragma once

// Copies of one document: files equal in size, page count, name (without a
// copy number or copy marker) and first-page text. Copies are put in a fixed
// order, the copy in a proper folder with the plainest name first; that first
// copy is the canonical one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "query/search_types.h"

namespace marl_core::query {

// Lower-cased, trimmed file stem without a trailing "(N)", " - copy",
// "_copy" or " copy".
std::string copy_base_name(std::string_view file_name);

// True for a display path inside a downloads or temporary folder.
bool is_temporary_location(std::string_view display_path);

// The body of the file's lowest page; empty when it has none.
db::DbResult<std::string> read_first_page_body(db::Connection& conn, std::int64_t file_id);

// Points the hits of every copy at its canonical copy and keeps each
// (file, page) once, at the position of its best-ranked hit. The list is
// replaced only when everything was read. Runs inside the caller's
// transaction.
db::DbStatus group_duplicate_files(db::Connection& conn, std::vector<SearchHit>& hits);

// The paths of every copy of the file, itself included, in copy order, each
// rebuilt from its stored raw form (a name that is not UTF-8 keeps its
// bytes); empty when the size or page count is not positive.
db::DbResult<std::vector<std::filesystem::path>> find_duplicate_files(db::Connection& conn,
                                                                      std::int64_t file_id,
                                                                      std::string_view file_name,
                                                                      std::int64_t size_bytes,
                                                                      std::int64_t page_count);

}  // namespace marl_core::query
