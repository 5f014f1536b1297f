/*
 * Writes author, creation date and title into files rows and lists the files that still lack them.
 * The info_read column links the two sides: writing a record sets it to 1, which takes the file
 * off the list. update_file_info and store_file_info wrap write_file_info in a transaction.
 */
#include "db/file_info.h"

#include "cards/cards.h"
#include "db/file_rows.h"
#include "text/unicode.h"

namespace marl_core::db {

DbStatus write_file_info(Connection& conn, const FileInfoUpdate& update) {
  std::optional<std::string> title;
  // Trimming comes before the test, so surrounding blanks neither spoil a good title nor get
  // stored. An absent or rejected title leaves `title` empty.
  if (update.title) {
    const std::string_view trimmed = text::trim(*update.title);
    if (cards::is_usable_pdf_title(trimmed)) title = std::string(trimmed);
  }
  // Arguments bind by number, so the title is ?4 although it stands before ?3 in the text. A NULL
  // ?4 keeps the stored title, while a missing author or date overwrites the old value with NULL.
  auto r = conn.execute_cached(
      "UPDATE files SET author = ?1, created_secs = ?2, info_read = 1, title = COALESCE(?4, "
      "title) WHERE id = ?3",
      update.author, update.created_secs, update.file_id, title);
  if (!r) return std::unexpected(r.error());
  return {};
}

DbStatus update_file_info(Connection& conn, std::span<const FileInfoUpdate> updates) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  for (const FileInfoUpdate& u : updates) {
    if (auto r = write_file_info(conn, u); !r) return r;
  }
  return tx->commit();
}

DbStatus store_file_info(Connection& conn, std::int64_t file_id, const records::PdfInfo& info) {
  const FileInfoUpdate update{file_id, info.author, info.created_secs, info.title};
  return update_file_info(conn, std::span(&update, 1));
}

// There is no offset: calling again gives new files only after the earlier ones were written with
// info_read = 1.
DbResult<std::vector<std::pair<std::int64_t, std::filesystem::path>>> list_files_without_info(
    Connection& conn, std::int64_t limit) {
  auto stmt = conn.prepare_cached(
      "SELECT id, display_path, path_raw FROM files\n"
      "WHERE info_read = 0 AND status IN ('indexed','partial_ocr') LIMIT ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(limit); !b) return std::unexpected(b.error());
  std::vector<std::pair<std::int64_t, std::filesystem::path>> out;
  for (;;) {
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) break;
    auto id = stmt->int64(0);
    if (!id) return std::unexpected(id.error());
    auto path = read_file_path_column(*stmt, 1, 2);
    if (!path) return std::unexpected(path.error());
    out.emplace_back(*id, std::move(*path));
  }
  return out;
}

}  // namespace marl_core::db
