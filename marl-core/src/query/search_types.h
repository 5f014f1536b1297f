#pragma once

// The records that travel through every search: the request with its
// file-level filters, the hit (one result page) and the SQL clauses that the
// filters become.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cards/cards.h"
#include "db/connection.h"
#include "paths/path_key.h"
#include "query/acronyms.h"
#include "query/match_mode.h"
#include "records/records.h"

namespace marl_core::query {

// The folder condition: only files below this folder, at any depth. The
// filter reads only `path_key`.
struct FolderScope {
  std::filesystem::path path;  // as chosen, for display
  std::string path_key;        // make_path_key of the folder
};

// File-level conditions; every field optional.
struct SearchFilters {
  std::optional<std::int64_t> modified_from;  // files.mtime_secs >=
  std::optional<std::int64_t> created_from;   // files.created_secs >=
  std::optional<std::int64_t> size_min;       // files.size_bytes >=
  std::optional<std::int64_t> size_max;       // files.size_bytes <=
  std::optional<std::int64_t> file_id;        // files.id =
  std::optional<std::string> author;          // substring of files.author (LIKE)
  std::optional<FolderScope> folder;
  std::optional<std::uint32_t> pages_min;  // files.page_count >=
  std::optional<std::uint32_t> pages_max;  // files.page_count <=
};

// One search run; owns all its strings and lists.
struct SearchRequest {
  SearchFilters filters;
  std::string query;                        // as the user typed it
  std::vector<AcronymExpansion> expansions;  // filled by smart search
  std::vector<std::string> dismissed_keys;   // keys of removed explanation chips
  std::uint32_t limit = 1;                   // hits wanted, at least 1
  bool match_file_names = false;
  bool case_sensitive = false;
  MatchMode mode = MatchMode::AllWords;
};

// The figure of a page that matches the query.
struct FigureMatch {
  std::string label;    // canonical label: "table", "chart", "image", ...
  std::string caption;
  records::NormRect rect;
};

// One result page. Two hits denote the same page when their file_id and
// page_num are equal.
struct SearchHit {
  paths::PathRecord path;  // rebuilt from path_raw; key of the display path
  std::string file_name;
  std::string snippet;  // highlighted runs between U+E000 and U+E001
  std::vector<std::string> value_texts;
  std::string section;
  std::string parent_section;
  std::vector<std::string> missing_terms;
  std::optional<FigureMatch> figure;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> page_range;
  bool section_is_heading = false;
  cards::PageKind kind = cards::PageKind::Text;
  std::int64_t file_id = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> chunk_range;
  std::int32_t page_num = 0;
  float score = 0;  // higher is better
  bool is_ocr = false;
  bool weak = false;
  bool literal = false;
};

// One owned SQL value: a 64-bit integer or a UTF-8 text.
using SqlValue = std::variant<std::int64_t, std::string>;

struct FilterSql {
  std::string sql;                // clauses, each beginning with " AND "
  std::vector<SqlValue> values;  // in placeholder order
};

// A filter text under construction: placeholders are numbered from
// `first_index` on.
struct FilterBuilder {
  std::string sql;
  std::vector<SqlValue> values;
  unsigned first_index = 1;
};

// Appends " AND <column> ?<n><suffix>" and its value.
void push_filter_clause(FilterBuilder& builder, std::string_view column, std::string_view suffix,
                        SqlValue value);

// The clauses of every set filter, in a fixed order, with placeholders
// numbered from `first_index`. The clauses name `files` by the alias f.
FilterSql build_filter_sql(const SearchFilters& filters, unsigned first_index);

// Binds the values to the placeholders first_index, first_index + 1, ...
db::DbStatus bind_filter_values(db::Statement& stmt, const FilterSql& filter, unsigned first_index);

// Escapes an author text for LIKE with the backslash escape and wraps it in
// "%" on both sides.
std::string author_like_pattern(std::string_view author);

// The key range [lower, upper) of every path below the folder with this key.
std::pair<std::string, std::string> folder_key_range(std::string_view folder_key);

}  // namespace marl_core::query
