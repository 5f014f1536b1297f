#pragma once

// The index benchmark ("--bench-index FOLDER [--db PATH]"): indexes one
// folder from an empty database with the real indexer, times the full scan
// and the background passes, and prints seven lines.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "indexer/pass_cycles.h"
#include "mode_error.h"

namespace marlpdf::cli {

struct IndexBenchCounts {
  std::int64_t files = 0;
  std::int64_t pages = 0;
  std::int64_t processed = 0;
};

// The seven report lines, each ending in a line break.
std::string index_bench_report(const IndexBenchCounts& counts, double tier1_secs,
                               const marl_core::indexer::BackgroundPassStats& stats,
                               const std::filesystem::path& db_path);

// The given database path, or "marlpdf-bench/index.db" in the system's
// temporary folder.
std::filesystem::path bench_db_path(const std::optional<std::string>& db);

// Whether `candidate` names the same file as `own_index` (the application's
// index, which the benchmark must never delete).
bool is_own_index(const std::filesystem::path& candidate, const std::filesystem::path& own_index);

// Why the benchmark cannot index `folder`: it does not exist or is not a
// folder; nothing when it is a folder.
std::optional<std::string> bench_folder_problem(const std::string& folder);

// Clears the way for a fresh database at `path`, deleting only what is the
// benchmark's to delete: nothing when `path` is missing (and so are its -wal
// and -shm companions); the file and its companions when it is a regular
// file holding an index of this program (an SQLite database with a user
// version and the tables "files" and "pages_meta") that no other connection
// is writing (an exclusive lock can be taken). Anything else is refused with
// the reason and left as it was: another file, a folder, a FIFO or device, a
// link, a database another program is using, the index of a running
// instance (its instance lock beside it is held), or a -wal/-shm companion
// without its database.
std::expected<void, std::string> clear_bench_database(const std::filesystem::path& path);

// Indexes `folder` and prints the report. A missing or non-folder `folder`,
// an empty `db` and a database path clear_bench_database refuses end the run
// before any work (ModeError::refused). Files that could not be stored, or an
// index that could no longer be written, end it with an error that says so,
// in place of the report.
std::expected<void, ModeError> run_index_benchmark(const std::string& folder,
                                                   const std::optional<std::string>& db);

}  // namespace marlpdf::cli
