#pragma once

// The index benchmark ("--bench-index FOLDER [--db PATH]"): indexes one
// folder from an empty database with the real indexer, times the full scan
// and the background passes, and prints seven lines.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "mode_error.h"
#include "indexer/pass_cycles.h"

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

std::expected<void, ModeError> run_index_benchmark(const std::string& folder,
                                                   const std::optional<std::string>& db);

}  // namespace marlpdf::cli
