#pragma once

// A full scan: the walk finds new and changed PDFs, moved files keep their
// rows, rows of files that are gone or no longer inside the indexed folders
// are deleted, and the rest goes to extraction.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "indexer/indexer.h"
#include "indexer/walk.h"

namespace marl_core::indexer {

inline constexpr std::size_t kDeleteChunk = 500;

struct ScanPlan {
  std::vector<std::filesystem::path> roots;
  std::vector<paths::PathRecord> excluded;
  WalkResult walk;
  Instant started;
  KnownRows known_rows;
  std::uint64_t folders_searched = 0;
  std::uint64_t pdfs_found = 0;
};

struct MovePair {
  paths::PathRecord from;
  paths::PathRecord to;
};

struct MoveOutcome {
  std::vector<FoundFile> to_extract;
  bool moved = false;
};

struct VanishedRow {
  paths::PathRecord record;
  db::FileRowFacts facts;
};

// Error text, no plan (no included root), or the plan.
std::expected<std::optional<ScanPlan>, std::string> plan_full_scan(Indexer& indexer);
void run_full_scan(ScanPlan plan, Indexer& indexer);
std::expected<void, std::string> plan_and_scan(Indexer& indexer);

// One-to-one pairs by (size, mtime); an ambiguous match is no match.
std::vector<MovePair> pair_moved_files(std::span<const VanishedRow> vanished, std::span<const FoundFile> found);

// Renames the rows of moved files (the old path must be gone and not under
// `excluded`) and takes them out of `found` and `removal`.
MoveOutcome apply_file_move(std::vector<FoundFile> found, Indexer& indexer,
                            std::span<const VanishedRow> vanished,
                            std::vector<paths::PathRecord>& removal,
                            std::span<const paths::PathRecord> excluded);

// Deletes the rows in chunks of 500, each under its own lock and
// transaction; returns the rows deleted. A failing chunk counts 0.
std::int64_t delete_rows_in_chunks(Indexer& indexer, std::span<const paths::PathRecord> records);

// Removes later duplicates by key, keeping order.
void dedupe_found(std::vector<FoundFile>& found);

}  // namespace marl_core::indexer
