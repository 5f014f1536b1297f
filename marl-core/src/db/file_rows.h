#pragma once

// The read side of `files` for planning scans, and the counts shown in the
// status display. Single read statements on any connection, read-write or
// read-only, without a transaction of their own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "db/schema.h"
#include "paths/path_key.h"

namespace marl_core::db {

struct FileRowFacts {
  std::int64_t id = 0;
  std::int64_t mtime_secs = 0;
  std::int64_t size_bytes = 0;
  std::int64_t extract_version = 0;
  FileStatus status = FileStatus::Error;
  friend bool operator==(const FileRowFacts&, const FileRowFacts&) = default;
};

struct IndexedFile {
  paths::PathRecord path;  // rebuilt from path_raw (else display_path), key recomputed
  FileRowFacts facts;
};

// Keyed by path key; a later row with the same key replaces the facts but the
// first row's path stays.
using IndexedFileMap = std::unordered_map<paths::PathRecord, FileRowFacts, paths::PathRecordHash>;

struct IndexCounts {
  std::int64_t indexed_files = 0;
  std::int64_t text_only_files = 0;  // indexed_files - files_with_scans, may be negative
  std::int64_t files_with_scans = 0;
  std::int64_t scanned_pages = 0;
  std::int64_t ocr_pages = 0;
  friend bool operator==(const IndexCounts&, const IndexCounts&) = default;
};

// --- Path columns ------------------------------------------------------------
// `path_raw` holds the path's UTF-16 code units (surrogate-escaped for bytes
// that are not UTF-8), two bytes each, little-endian, no terminator.
std::vector<std::uint8_t> path_to_raw_blob(const std::filesystem::path& path);
// The whole path as text, U+FFFD for bytes that are not UTF-8.
std::string path_display_column(const std::filesystem::path& path);
// The last path component as text, or empty text when there is none.
std::string path_file_name_column(const std::filesystem::path& path);

// The path of a row: from the blob column when it is not NULL and has an even
// length, else from the text column. A column of another type is an error.
DbResult<std::filesystem::path> read_file_path_column(const Statement& row, int text_index,
                                                      int blob_index);

// The id of the file row with this path key; nothing when there is none.
DbResult<std::optional<std::int64_t>> find_file_id(Connection& conn, std::string_view path_key);

// Nothing when the key has no row.
DbResult<std::optional<FileRowFacts>> find_indexed_file(Connection& conn,
                                                        const paths::PathRecord& record);
DbResult<IndexedFileMap> list_all_indexed_files(Connection& conn);
// The folder itself and every file at any depth below it.
DbResult<IndexedFileMap> list_files_under_folder(Connection& conn, const paths::PathRecord& folder);

DbResult<IndexCounts> read_index_counts(Connection& conn);
// Files with status indexed or partial_ocr; 0 when the query fails.
std::int64_t count_indexed_files(Connection& conn);
struct OcrWork {
  std::int64_t ocr_pages = 0;
  std::int64_t queued_pages = 0;
};
// Never fails: a failing count reads 0.
OcrWork count_ocr_work(Connection& conn);
DbResult<std::int64_t> count_outdated_extractions(Connection& conn);

}  // namespace marl_core::db
