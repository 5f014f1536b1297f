#pragma once

// Keeping `files` in step with the file system when a file cannot be
// indexed, moves, or disappears. Each call is one transaction.

#include <cstdint>
#include <span>
#include <string_view>

#include "db/connection.h"
#include "paths/path_key.h"

namespace marl_core::db {

// A transient failure is retried until fail_count reaches this.
inline constexpr std::int64_t kTransientRetryLimit = 3;

// Records a failed extraction: status "encrypted" or "error", the message,
// no queue rows. A transient failure counts up and stores mtime 0 (so the
// next scan extracts again) until the third one; others keep the count and
// store the real mtime. Pages indexed earlier stay searchable.
DbStatus record_failed_file(Connection& conn, const paths::PathRecord& record, std::int64_t mtime,
                            std::int64_t size, std::string_view message, bool encrypted,
                            bool transient);

// Moves a row to a new path, keeping its id, pages and state. False when the
// old key has no row or the new key already has one.
DbResult<bool> rename_indexed_file(Connection& conn, const paths::PathRecord& old_record,
                                   const paths::PathRecord& new_record);

// Deletes the rows of the listed paths (keys without a row are skipped) with
// their pages, queue rows, figures, acronyms and embeddings; returns the
// number of files deleted. All or nothing.
DbResult<std::int64_t> delete_indexed_file(Connection& conn,
                                           std::span<const paths::PathRecord> records);

}  // namespace marl_core::db
