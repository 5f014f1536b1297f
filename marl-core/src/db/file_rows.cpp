/*
 * Reads rows of the files table into paths and facts, converts paths to their column forms, and
 * counts files, pages and OCR work. A path is stored as display text plus a raw UTF-16 blob, and
 * reading prefers the blob. Queries for whole rows share kSelectFiles and read_indexed_file_row,
 * and the folder and full listings both collect into a map keyed by path. Some counters return
 * errors, others turn a failure into 0.
 */
#include "db/file_rows.h"

namespace marl_core::db {
namespace {

// read_indexed_file_row reads these columns by position, so a change of order here must be made
// there too.
constexpr const char* kSelectFiles =
    "SELECT id, display_path, mtime_secs, size_bytes, status, path_raw, extract_version FROM files";

DbResult<std::int64_t> count_query(Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return single_int64(*stmt);
}

}  // namespace

// Writes each UTF-16 unit low byte first, whatever the machine's byte order. The unit 0x6771
// becomes the bytes 71 67, and read_file_path_column puts them together the same way.
std::vector<std::uint8_t> path_to_raw_blob(const std::filesystem::path& path) {
  const std::u16string units = paths::path_to_utf16(path);
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

std::string path_display_column(const std::filesystem::path& path) {
  return paths::path_display_text(path);
}

std::string path_file_name_column(const std::filesystem::path& path) {
  return paths::utf8_display_text(path.filename().native());
}

DbResult<std::filesystem::path> read_file_path_column(const Statement& row, int text_index,
                                                      int blob_index) {
  // NULL is allowed and means that the text column is used; a number or text in the blob column is
  // an error.
  const int blob_type = row.column_type(blob_index);
  if (blob_type != SQLITE_NULL && blob_type != SQLITE_BLOB) {
    return std::unexpected(column_type_error(blob_index, blob_type));
  }
  if (blob_type == SQLITE_BLOB) {
    const auto bytes = row.blob_view(blob_index);
    // An odd length cannot be whole UTF-16 units, so such a blob is passed over and the display
    // text is used instead.
    if (bytes.size() % 2 == 0) {
      std::u16string units;
      units.reserve(bytes.size() / 2);
      for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // The high byte is shifted up and joined to the low one: 71 67 gives 0x71 | 0x6700 =
        // 0x6771.
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      }
      return paths::path_from_utf16(units);
    }
  }
  auto text = row.text(text_index);
  if (!text) return std::unexpected(text.error());
  return std::filesystem::path(std::move(*text));
}

namespace {

// Row of "SELECT id, display_path, mtime_secs, size_bytes, status, path_raw,
// extract_version".
DbResult<IndexedFile> read_indexed_file_row(const Statement& row) {
  auto path = read_file_path_column(row, 1, 5);
  if (!path) return std::unexpected(path.error());
  auto size = row.int64(3);
  if (!size) return std::unexpected(size.error());
  IndexedFile file;
  // The key is rebuilt from the path just read; the path_key column is not part of the select.
  file.path = paths::make_path_key(*path);
  auto id = row.int64(0);
  if (!id) return std::unexpected(id.error());
  auto mtime = row.int64(2);
  if (!mtime) return std::unexpected(mtime.error());
  auto status = row.text(4);
  if (!status) return std::unexpected(status.error());
  auto version = row.int64(6);
  if (!version) return std::unexpected(version.error());
  file.facts = FileRowFacts{*id, *mtime, *size, *version, parse_file_status(*status)};
  return file;
}

}  // namespace

DbResult<std::optional<std::int64_t>> find_file_id(Connection& conn, std::string_view path_key) {
  auto stmt = conn.prepare_cached("SELECT id FROM files WHERE path_key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(path_key); !b) return std::unexpected(b.error());
  return optional_int64(*stmt);
}

// Looks the file up by its key whatever its status, so a failed file's row is found as well. No
// row gives an empty optional, not an error.
DbResult<std::optional<FileRowFacts>> find_indexed_file(Connection& conn,
                                                        const paths::PathRecord& record) {
  auto stmt = conn.prepare_cached(std::string(kSelectFiles) + "\nWHERE path_key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(record.key); !b) return std::unexpected(b.error());
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::optional<FileRowFacts>{};
  auto file = read_indexed_file_row(*stmt);
  if (!file) return std::unexpected(file.error());
  return std::optional<FileRowFacts>{file->facts};
}

namespace {

DbResult<IndexedFileMap> collect_indexed_files(Statement& stmt) {
  IndexedFileMap map;
  for (;;) {
    auto has = stmt.step();
    if (!has) return std::unexpected(has.error());
    if (!*has) break;
    auto file = read_indexed_file_row(stmt);
    if (!file) return std::unexpected(file.error());
    // If two rows lead to the same path key, the later one replaces the facts of the earlier.
    auto [it, inserted] = map.try_emplace(file->path, file->facts);
    if (!inserted) it->second = file->facts;
  }
  return map;
}

}  // namespace

DbResult<IndexedFileMap> list_all_indexed_files(Connection& conn) {
  auto stmt = conn.prepare(kSelectFiles);
  if (!stmt) return std::unexpected(stmt.error());
  return collect_indexed_files(*stmt);
}

// Finds the folder's own key and everything below it with a range instead of a pattern, so % or _
// in a folder name needs no escaping.
DbResult<IndexedFileMap> list_files_under_folder(Connection& conn,
                                                 const paths::PathRecord& folder) {
  std::string trimmed = folder.key;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  // '0' is the character right after '/' in ASCII. For the folder /a the range runs from "/a/" up
  // to but not including "/a0", which takes in /a/b.pdf and leaves out /ab.pdf. The trailing
  // slashes are cut first so that "/a/" gives the same range; for the root the range is "/" to
  // "0".
  auto stmt = conn.prepare(std::string(kSelectFiles) +
                           "\nWHERE path_key = ?1 OR (path_key >= ?2 AND path_key < ?3)");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(folder.key, trimmed + "/", trimmed + "0"); !b) {
    return std::unexpected(b.error());
  }
  return collect_indexed_files(*stmt);
}

DbResult<IndexCounts> read_index_counts(Connection& conn) {
  // SUM over an empty table is NULL, which int64 reading should not meet, hence the COALESCE. The
  // other three are plain counts.
  auto stmt = conn.prepare_cached(
      "SELECT\n"
      "(SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')),\n"
      "(SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'),\n"
      "(SELECT COALESCE(SUM(scanned_pages), 0) FROM files),\n"
      "(SELECT COUNT(*) FROM files f\n"
      "WHERE f.scanned_pages > 0\n"
      "OR EXISTS (SELECT 1 FROM pages_meta m\n"
      "WHERE m.file_id = f.id AND m.source = 'ocr'))");
  if (!stmt) return std::unexpected(stmt.error());
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::unexpected(no_row_error("the index counts"));
  std::int64_t v[4];
  for (int i = 0; i < 4; ++i) {
    auto x = stmt->int64(i);
    if (!x) return std::unexpected(x.error());
    v[i] = *x;
  }
  stmt->reset();
  // The order differs from the query's. With 10 indexed files, 4 OCR pages, 7 scanned pages and 3
  // files having either, v is {10, 4, 7, 3} and the result {10, 7, 3, 7, 4}.
  return IndexCounts{v[0], v[0] - v[3], v[3], v[2], v[1]};
}

// A failed query also gives 0, so the caller cannot tell an error from an empty index.
std::int64_t count_indexed_files(Connection& conn) {
  auto n =
      count_query(conn, "SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')");
  return n ? *n : 0;
}

// The two counts fail independently: if one query breaks, its field is 0 and the other still holds
// its real value.
OcrWork count_ocr_work(Connection& conn) {
  auto queued = count_query(conn, "SELECT COUNT(*) FROM ocr_queue");
  auto ocr = count_query(conn, "SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr'");
  return OcrWork{ocr ? *ocr : 0, queued ? *queued : 0};
}

// Counts files extracted with a version below kExtractVersion; equal or higher ones are left out,
// as are files that are not indexed.
DbResult<std::int64_t> count_outdated_extractions(Connection& conn) {
  auto stmt = conn.prepare_cached(
      "SELECT COUNT(*) FROM files\n"
      "WHERE status IN ('indexed', 'partial_ocr') AND extract_version < ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(kExtractVersion); !b) return std::unexpected(b.error());
  return single_int64(*stmt);
}

}  // namespace marl_core::db
