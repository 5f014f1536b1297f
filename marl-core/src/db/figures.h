#pragma once

// The index's side of layout detection: which pages wait for it, storing one
// batch of results (figure rows, the page's figure and tags columns, the done
// mark), and how many pages are still waiting.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "db/connection.h"
#include "records/records.h"

namespace marl_core::db {

struct LayoutCandidatePage {
  std::int64_t rowid = 0;
  std::uint32_t page_num = 0;
  bool multi_line_context = false;  // the context has lines after the section line
  bool is_ocr = false;
  std::vector<records::OcrWordBox> word_boxes;  // empty when missing or undecodable
};

struct LayoutCandidates {
  std::int64_t file_id = 0;
  std::filesystem::path path;
  std::vector<LayoutCandidatePage> pages;  // ascending page number
};

// Marks pages of kinds 3, 4 and 5 done, then returns the file with the
// smallest id that has waiting pages, with up to `limit` of them. A page
// waits while layout_done is 0, its file is indexed and it has no queue row
// of its own.
DbResult<std::optional<LayoutCandidates>> list_layout_candidates(Connection& conn,
                                                                 std::int64_t limit);

// Stores the detection results of every candidate page in one transaction;
// a page without an entry in `results` is stored without figures.
DbStatus store_page_figures(Connection& conn, const LayoutCandidates& candidates,
                            std::span<const records::PageFigures> results);

// Sets layout_done on each listed page, in one transaction.
DbStatus mark_layout_done(Connection& conn, std::span<const std::int64_t> rowids);

DbResult<std::int64_t> count_layout_pending(Connection& conn);

}  // namespace marl_core::db
