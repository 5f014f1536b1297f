/*
 * Brings the stored index into line with the PDF files on disk. A planning step reads the settings
 * and the known rows and walks the roots; the run step then compares the two sides, moves or
 * deletes rows and hands the remaining found files to extraction. The ScanPlan carries everything
 * between the two steps. Order matters in the run step: moves are settled before deletions, and
 * extraction comes last. Database work goes through the indexer's db_writer.
 */
#include "indexer/full_scan.h"

#include <map>
#include <unordered_set>

#include "db/failed_files.h"
#include "indexer/extraction.h"
#include "indexer/roots.h"
#include "runtime/logging.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

namespace {
std::shared_ptr<spdlog::logger> log() { return runtime::logger_for("marl_core::indexer"); }
}  // namespace

// The first entry for a key wins and the surviving order is kept, so keys a, b, a leave a, b.
// Without this, a file reached twice would look like two candidates in pair_moved_files and block
// its own match.
void dedupe_found(std::vector<FoundFile>& found) {
  std::unordered_set<std::string> keys;
  std::vector<FoundFile> out;
  out.reserve(found.size());
  for (auto& f : found) {
    if (keys.insert(f.record.key).second) out.push_back(std::move(f));
  }
  found = std::move(out);
}

// Has three outcomes: an error string, an empty optional when there are no roots to scan, or a
// filled plan.
std::expected<std::optional<ScanPlan>, std::string> plan_full_scan(Indexer& indexer) {
  // Resets the flag first, so a cancel aimed at an earlier scan does not end this one.
  indexer.clear_cancel();
  ScanPlan plan;
  auto [roots, excludes] = indexer.settings->read([](const appdata::AppSettings& settings) {
    return std::pair(settings.roots, settings.exclude_roots);
  });
  // Worked out outside the settings lock: the lists look at the folders.
  plan.roots = normalize_root_list(roots);
  plan.excluded = root_path_keys(excludes, plan.roots);
  // Leaves before ScanStarted is sent, and existing rows stay untouched when no roots remain.
  if (plan.roots.empty()) return std::optional<ScanPlan>{};
  indexer.events.send(event::ScanStarted{});
  plan.started = indexer.clock->now();
  // Without the known rows every file would look new and none gone.
  auto rows = indexer.db_writer->with(
      [](db::Connection& conn) { return db::list_all_indexed_files(conn); });
  if (!rows)
    return std::unexpected(
        fmt::format("reading the indexed files failed: {}", rows.error().message));
  plan.known_rows = std::move(*rows);
  // Sorts a copy, so plan.roots keeps its normalized order.
  std::vector<fs::path> ordered = plan.roots;
  sort_roots_by_priority(ordered);
  auto walk = walk_roots_blocking(ordered, plan.known_rows, plan.excluded, indexer.events,
                                  indexer.cancel_flag(), indexer.clock);
  if (!walk) return std::unexpected(fmt::format("index walk failed: {}", walk.error()));
  plan.walk = std::move(walk->result);
  plan.folders_searched = walk->folders_searched;
  plan.pdfs_found = walk->pdfs_found;
  return std::optional<ScanPlan>(std::move(plan));
}

// Matches on size and mtime alone, so a pair is made only when the match is unique on both sides.
// One vanished and one found file of (5000, 1700) pair up; two vanished files of (5000, 1700) and
// one found give no pair, since either could be the source.
std::vector<MovePair> pair_moved_files(std::span<const VanishedRow> vanished, std::span<const FoundFile> found) {
  using Key = std::pair<std::int64_t, std::int64_t>;  // size, mtime
  std::map<Key, std::vector<const paths::PathRecord*>> gone;
  std::vector<Key> order;
  for (const auto& v : vanished) {
    Key k{v.facts.size_bytes, v.facts.mtime_secs};
    auto& g = gone[k];
    // Records each key once, on first sight, so pairs come out in the order of the vanished rows
    // and not in map order.
    if (g.empty()) order.push_back(k);
    g.push_back(&v.record);
  }
  std::map<Key, std::vector<const paths::PathRecord*>> fresh;
  for (const auto& f : found) fresh[{static_cast<std::int64_t>(f.size_bytes), f.mtime_secs}].push_back(&f.record);
  std::vector<MovePair> pairs;
  for (const auto& k : order) {
    auto it = fresh.find(k);
    if (it == fresh.end()) continue;
    const auto& g = gone[k];
    if (g.size() == 1 && it->second.size() == 1) pairs.push_back(MovePair{*g.front(), *it->second.front()});
    fresh.erase(it);
  }
  return pairs;
}

// Returns the files that still need extraction and drops moved rows from removal. A failed or
// refused rename changes neither list: the old row is still deleted and the new file is extracted
// as usual.
MoveOutcome apply_file_move(std::vector<FoundFile> found, Indexer& indexer,
                            std::span<const VanishedRow> vanished,
                            std::vector<paths::PathRecord>& removal,
                            std::span<const paths::PathRecord> excluded) {
  MoveOutcome outcome;
  if (vanished.empty() || found.empty()) {
    outcome.to_extract = std::move(found);
    return outcome;
  }
  std::unordered_set<std::string> moved_to;
  std::unordered_set<std::string> moved_from;
  indexer.db_writer->with([&](db::Connection& conn) {
    for (const auto& pair : pair_moved_files(vanished, found)) {
      if (!path_is_gone(pair.from, excluded)) continue;
      auto r = db::rename_indexed_file(conn, pair.from, pair.to);
      if (!r) {
        log()->warn("moving an index row failed: {}", r.error().message);
        continue;
      }
      if (*r) {
        log()->debug("file moved; keeping its index row from={} to={}",
                     paths::path_display_text(pair.from.path),
                     paths::path_display_text(pair.to.path));
        moved_to.insert(pair.to.key);
        moved_from.insert(pair.from.key);
      }
    }
  });
  if (moved_to.empty()) {
    outcome.to_extract = std::move(found);
    return outcome;
  }
  for (auto& f : found) {
    if (!moved_to.contains(f.record.key)) outcome.to_extract.push_back(std::move(f));
  }
  // These rows now live under their new path, so they no longer count as deletions.
  std::erase_if(removal, [&](const paths::PathRecord& r) { return moved_from.contains(r.key); });
  outcome.moved = true;
  return outcome;
}

// Each chunk is a separate db_writer call, and a failed one does not stop the rest. With a chunk
// size of 2, five records go as 2, 2 and 1. The result counts only what successful calls report.
std::int64_t delete_rows_in_chunks(Indexer& indexer, std::span<const paths::PathRecord> records) {
  std::int64_t deleted = 0;
  for (std::size_t start = 0; start < records.size(); start += kDeleteChunk) {
    auto chunk = records.subspan(start, std::min(kDeleteChunk, records.size() - start));
    auto r = indexer.db_writer->with(
        [&](db::Connection& conn) { return db::delete_indexed_file(conn, chunk); });
    if (r) {
      deleted += *r;
    } else {
      // The rows stay; the next scan finds them gone again.
      log()->warn("deleting index rows failed: {}", r.error().message);
    }
  }
  return deleted;
}

void run_full_scan(ScanPlan plan, Indexer& indexer) {
  dedupe_found(plan.walk.found);
  // This function's one look at the cancel flag, taken before any row is moved or deleted.
  if (indexer.cancel_requested()) return;

  std::vector<paths::PathRecord> removal;
  std::vector<VanishedRow> vanished;
  // The order of the tests decides the outcome: exclusion beats everything, even a file the walk
  // saw, and the disk is asked only when no earlier test settles it.
  for (const auto& [rec, facts] : plan.known_rows) {
    bool remove;
    bool excluded = false;
    for (const auto& ex : plan.excluded) excluded = excluded || paths::path_key_has_prefix(rec, ex);
    if (excluded) {
      remove = true;
    } else if (plan.walk.seen.contains(rec)) {
      remove = false;
    } else if (std::any_of(plan.walk.unreadable.begin(), plan.walk.unreadable.end(),
                           [&](const paths::PathRecord& u) {
                             return paths::path_key_has_prefix(rec, u);
                           })) {
      // A folder that could not be read says nothing about its files, so their rows are kept.
      remove = false;
    } else if (!path_is_under_roots(rec.path, plan.roots, plan.excluded)) {
      remove = true;
    } else {
      remove = path_is_missing(rec.path);
    }
    if (remove) {
      removal.push_back(rec);
      vanished.push_back(VanishedRow{rec, facts});
    }
  }
  // Must run before the deletion, which would otherwise remove the rows that a rename is meant to
  // keep.
  MoveOutcome moves = apply_file_move(std::move(plan.walk.found), indexer, vanished, removal, {});
  const std::int64_t deleted = delete_rows_in_chunks(indexer, removal);
  if (deleted > 0 || moves.moved) indexer.events.send(event::IndexChanged{});
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(indexer.clock->now() - plan.started);
  // The count of files to extract is read here, before the list is moved away below. A clock that
  // stepped back is logged as 0, so -40 ms shows as 0.
  log()->info("scan complete folders={} files={} changed={} deleted={} moved={} elapsed_ms={}", plan.folders_searched,
              plan.pdfs_found, moves.to_extract.size(), deleted, moves.moved,
              elapsed.count() < 0 ? 0 : elapsed.count());
  index_file_batch(std::move(moves.to_extract), indexer);
}

// Success also covers a scan with no roots and one that was cancelled before its rows were
// compared; only planning errors reach the caller.
std::expected<void, std::string> plan_and_scan(Indexer& indexer) {
  auto plan = plan_full_scan(indexer);
  if (!plan) return std::unexpected(plan.error());
  if (*plan) run_full_scan(std::move(**plan), indexer);
  return {};
}

}  // namespace marl_core::indexer
