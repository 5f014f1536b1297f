#pragma once

// The folder walk: lists every PDF below the roots and sets each against the
// rows the index already holds. A pool of threads shares a stack of folders;
// every decision is taken from the listing (and one lstat per PDF), no file
// is opened.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/file_rows.h"
#include "db/schema.h"
#include "indexer/clock.h"
#include "indexer/events.h"
#include "paths/path_key.h"

namespace marl_core::indexer {

// The extraction version that successful extractions store.
inline constexpr std::int64_t kExtractVersion = db::kExtractVersion;

struct FoundFile {
  paths::PathRecord record;
  std::int64_t mtime_secs = 0;
  std::uint64_t size_bytes = 0;
  std::uint32_t priority = 0;  // folder_priority_key of its folder
};

using PathRecordSet = std::unordered_set<paths::PathRecord, paths::PathRecordHash>;

struct WalkResult {
  std::vector<paths::PathRecord>
      unreadable;  // folders that could not be listed, empty roots with known rows
  std::vector<FoundFile> found;        // new or changed PDFs
  PathRecordSet seen;                  // every PDF met (placeholders by their target)
};

// Shared by all threads of one walk; reports ScanProgress at most every 200 ms.
class WalkProgress {
 public:
  WalkProgress(EventSender events, std::shared_ptr<Clock> clock);

  void folder_searched();
  void pdf_found();
  void send_final() const;
  std::uint64_t folders_searched() const { return folders_.load(); }
  std::uint64_t pdfs_found() const { return pdfs_.load(); }

 private:
  void offer_report();

  EventSender events_;
  std::shared_ptr<Clock> clock_;
  std::atomic<std::uint64_t> folders_{0};
  std::atomic<std::uint64_t> pdfs_{0};
  std::mutex report_mutex_;
  Instant last_report_;
};

// The known rows are shared read-only between the walk threads.
using KnownRows = db::IndexedFileMap;

struct WalkContext {
  const KnownRows& known;
  std::span<const paths::PathRecord> excluded;
  const std::atomic<bool>& cancel;
  WalkProgress& progress;
};

// True when the last component ends in ".pdf" (ASCII case ignored).
bool is_pdf_path(const std::filesystem::path& path);
// 10 when the lower-cased path contains "download", "desktop" or "document".
std::uint32_t folder_priority_key(const std::filesystem::path& path);
// False for such folders; the sort key of sort_roots_by_priority.
bool is_not_known_user_folder(const std::filesystem::path& path);
// Stable: download, desktop and document folders first.
void sort_roots_by_priority(std::vector<std::filesystem::path>& roots);

// Whether an unchanged known row lets the walk leave a file out of `found`.
bool file_is_unchanged(const db::FileRowFacts& row, std::int64_t mtime_secs, std::uint64_t size_bytes);

// Lists one folder into `result`; returns the subfolders to walk next.
std::vector<std::filesystem::path> walk_directory(const std::filesystem::path& dir, bool at_drive_root,
                                                  const WalkContext& ctx, WalkResult& result);
// Walks `pending` and everything below it with up to 16 threads.
void parallel_walk(std::vector<std::filesystem::path> pending, const WalkContext& ctx, WalkResult& result);
WalkResult walk_roots(std::span<const std::filesystem::path> roots, const WalkContext& ctx);

struct FullWalk {
  WalkResult result;
  std::uint64_t folders_searched = 0;
  std::uint64_t pdfs_found = 0;
};

// The whole walk of a full scan, with the final ScanProgress. A failing walk
// thread ends it with an error.
std::expected<FullWalk, std::string> walk_roots_blocking(
    std::span<const std::filesystem::path> roots, const KnownRows& known,
    std::span<const paths::PathRecord> excluded, const EventSender& events,
    const std::atomic<bool>& cancel, std::shared_ptr<Clock> clock);

// Number of walk threads: logical processors capped at 16, 4 when unknown.
unsigned walk_thread_count();

}  // namespace marl_core::indexer
