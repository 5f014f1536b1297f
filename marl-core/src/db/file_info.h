#pragma once

// Document facts (title, author, creation date) in the files rows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "records/records.h"

namespace marl_core::db {

struct FileInfoUpdate {
  std::int64_t file_id = 0;
  std::optional<std::string> author;
  std::optional<std::int64_t> created_secs;
  std::optional<std::string> title;  // untrimmed, as reported
};

// Writes author and date (NULL when absent), sets info_read, and replaces the
// title only with a usable, trimmed one; all records in one transaction.
DbStatus update_file_info(Connection& conn, std::span<const FileInfoUpdate> updates);
DbStatus store_file_info(Connection& conn, std::int64_t file_id, const records::PdfInfo& info);
// The same for one record, inside the caller's transaction.
DbStatus write_file_info(Connection& conn, const FileInfoUpdate& update);
// Indexed files whose facts were not read yet, at most `limit`.
DbResult<std::vector<std::pair<std::int64_t, std::filesystem::path>>> list_files_without_info(
    Connection& conn, std::int64_t limit);

}  // namespace marl_core::db
