#pragma once

// Pages waiting for OCR. Order: priority descending, then the smaller file,
// then the lower page number. A file's `scanned_pages` and `status` follow
// its queue rows: "partial_ocr" with the number of rows while any exists,
// "indexed" with 0 when none is left.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "db/connection.h"
#include "records/records.h"

namespace marl_core::db {

// A page is tried at most this many times.
inline constexpr std::int64_t kOcrAttempts = 3;

struct OcrQueueEntry {
  std::int64_t file_id = 0;
  std::uint32_t page_num = 0;
  std::filesystem::path path;
};

// Queues the picture areas of native pages (one transaction). A page is added
// only when it has a native row without OCR words and is not queued yet; an
// empty list does nothing.
DbStatus enqueue_ocr_pages(Connection& conn, std::int64_t file_id,
                           std::span<const records::PageRegions> pages, std::int32_t priority);

// The next entry, or nothing when the queue is empty.
DbResult<std::optional<OcrQueueEntry>> next_ocr_page(Connection& conn);

// The areas to read; empty means the whole page (also for a missing entry or
// bytes that do not decode).
DbResult<std::vector<records::NormRect>> read_ocr_regions(Connection& conn, std::int64_t file_id,
                                                          std::uint32_t page_num);

// After a failed attempt: true when the entry stays for another try (its
// priority lowered by 1000); false when the third failure removed it or the
// entry did not exist.
DbResult<bool> defer_ocr_page(Connection& conn, std::int64_t file_id, std::uint32_t page_num);

// The worker returned no page: the entry goes (own transaction).
DbStatus drop_ocr_queue_entry(Connection& conn, std::int64_t file_id, std::uint32_t page_num);

// Run inside the caller's transaction.
DbStatus refresh_file_ocr_status(Connection& conn, std::int64_t file_id);
DbResult<std::int32_t> count_file_ocr_queue(Connection& conn, std::int64_t file_id);

}  // namespace marl_core::db
