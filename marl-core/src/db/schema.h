#pragma once

// The format of the index file: tables, the full-text table and its options,
// indexes, the columns older files gain when they are opened, the schema
// version, and the state of a file in the index.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace marl_core::db {

// Schema version stamped into `user_version` of a current file.
inline constexpr std::int64_t kSchemaVersion = 5;
// Version of the text extraction that writes `files.extract_version`. A
// file stored by an older one is read again. 6: letters drawn as a bare
// letter and a separate accent are stored composed, and text of another size
// set close to a word stands a word apart from it. 7: text whose font is
// set at size 1 and scaled by its matrix is measured at its drawn size (its
// word spaces are no table cells), and an accent drawn apart is joined to
// the letter it sits on wherever PDFium gives it, without the spaces PDFium
// generated inside its word. 8: text set sideways is read along the
// direction it is drawn in (no line break at every kern), and PDFium's whole
// text keeps no line-end hyphen mark inside the word it joins. 9: the text
// of a page read by OCR, and the order of its stored words, follow the
// columns of the page (made anew from the stored words, not read again).
// 10: a word hyphenated at a line end reads whole in the text of a scanned
// page as it does on a page with text (made anew from the stored words),
// and on either the parts join only where a letter ends the first and a
// lower-case letter starts the rest; any other line-end hyphen stands.
inline constexpr std::int64_t kExtractVersion = 10;
// Version of the OCR results carried by a row (`files.ocr_version`).
inline constexpr std::int64_t kOcrVersion = 1;

enum class FileStatus : std::uint8_t {
  Indexed = 0,
  PartialOcr = 1,
  CloudOnly = 2,
  Encrypted = 3,
  Error = 4,
};

// Exact, case-sensitive; any unknown text (and "error") is Error.
FileStatus parse_file_status(std::string_view text);
std::string_view file_status_text(FileStatus status);

struct ColumnDecl {
  std::string_view name;
  std::string_view declaration;
};

// Creates whatever is missing of the schema and appends missing columns.
// Opens no transaction of its own: each statement commits by itself unless
// the caller has one open. Running it on a complete file changes nothing.
DbStatus create_index_schema(Connection& conn);

// Appends the listed columns that `table` lacks, in list order, and returns
// their names. Table and column names come only from the program's fixed
// lists (they are pasted into the SQL text).
DbResult<std::vector<std::string>> add_missing_columns(Connection& conn, std::string_view table,
                                                       std::span<const ColumnDecl> columns);

// True when the schema holds an object (table, index, ...) of that name.
DbResult<bool> index_table_exists(Connection& conn, std::string_view name);
DbResult<std::int64_t> read_user_version(Connection& conn);
DbStatus write_user_version(Connection& conn, std::int64_t version);
DbResult<bool> fts_has_context_column(Connection& conn);
DbResult<bool> fts_has_figure_column(Connection& conn);

// The fixed column lists that older files are brought up to.
std::span<const ColumnDecl> files_added_columns();
std::span<const ColumnDecl> pages_meta_added_columns();
std::span<const ColumnDecl> ocr_queue_added_columns();

// Files that count as indexed everywhere: status "indexed" or "partial_ocr".
inline constexpr std::string_view kIndexedStatusSql = "status IN ('indexed', 'partial_ocr')";

}  // namespace marl_core::db
