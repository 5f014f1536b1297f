#pragma once

// File-level reads around a search and in the viewer: a file by its path key,
// hits ordered newest first, copy counts, the copies of a path, a page's OCR
// word boxes, and the citation and quote texts the viewer copies. Every read
// runs on the caller's read-only connection, held under its lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "query/search_types.h"
#include "records/records.h"

namespace marl_core::query {

struct FileByKey {
  std::int64_t id = 0;
  std::string file_name;
  friend bool operator==(const FileByKey&, const FileByKey&) = default;
};

struct PageOcrBoxes {
  std::vector<records::OcrWordBox> words;
  bool native = false;  // the page's text came from the PDF itself
};

db::DbResult<std::optional<FileByKey>> lookup_file_by_key(db::Connection& conn,
                                                          std::string_view path_key);

// Newest file first (by modification time; a file without a row counts as
// time 0); files of equal time in the order of their first hit; the hits of
// one file keep their order. On an error nothing is reordered.
db::DbStatus sort_hits_newest_first(db::Connection& conn, std::vector<SearchHit>& hits);

// File id -> number of indexed copies, for files with at least two.
db::DbResult<std::unordered_map<std::int64_t, std::size_t>> count_file_copies(
    db::Connection& conn, const std::vector<std::int64_t>& file_ids);

// The paths of the copies of the file at `path` (each with its exact
// bytes), or the path alone when it is not indexed.
db::DbResult<std::vector<std::filesystem::path>> find_copies_of_path(
    db::Connection& conn, const std::filesystem::path& path);

// Nothing for a missing page, a NULL blob or a blob that does not decode.
db::DbResult<std::optional<PageOcrBoxes>> read_page_ocr_boxes(db::Connection& conn,
                                                              std::int64_t file_id,
                                                              std::uint32_t page_num);

// "Title (Author, Year), p. N, §Section"; never fails (a failed read only
// drops the facts or the section it concerns).
std::string build_citation(db::Connection& conn, std::int64_t file_id, std::string_view file_name,
                           std::uint32_t page_num, std::string_view section);

// The selection's non-blank lines joined by spaces inside curly quotes,
// followed by a dash and the citation.
std::string quote_with_citation(std::string_view selected, std::string_view citation);

// The UTC calendar year of a Unix time, when it is at least 1 and the year
// lies within 1970..2100.
std::optional<int> citation_year(std::int64_t secs);

// The text before a file name's last "."; the whole name when there is none,
// when nothing would be left before it, and for "..".
std::string_view file_stem_of(std::string_view file_name);

}  // namespace marl_core::query
