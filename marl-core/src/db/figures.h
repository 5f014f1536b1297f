#pragma once

// The index's side of layout detection: which pages wait for it, storing one
// batch of results (figure rows, the page's figure and tags columns, the done
// mark), and how many pages are still waiting.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "content/figures.h"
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
  // The file's row when listed: a re-extraction of a changed file changes
  // them, while it may hand the new pages the old page rowids.
  std::int64_t mtime_secs = 0;
  std::int64_t size_bytes = 0;
  std::vector<LayoutCandidatePage> pages;  // ascending page number
};

// Marks pages of kinds 3, 4 and 5 done, then returns the file with the
// smallest id that has waiting pages, with up to `limit` of them. A page
// waits while layout_done is 0, its file is indexed and it has no queue row
// of its own.
DbResult<std::optional<LayoutCandidates>> list_layout_candidates(Connection& conn,
                                                                 std::int64_t limit);

// The candidates that are still what the listing found, for a result that
// comes back after the writer was let go: the file still indexed with the
// time and size it was listed with, each page row still that file's page of
// the same number, waiting, without a queue row. Pages that are not are
// left out (their rows now belong to other content).
DbResult<LayoutCandidates> still_listed_candidates(Connection& conn,
                                                   const LayoutCandidates& candidates);

// What the index holds of the candidate pages when their figures are
// stored: every page body of the file and, per candidate, its context, tags
// and word blob. A candidate page without a row is an error. Single reads.
DbResult<content::FigureBase> read_figure_base(Connection& conn,
                                               const LayoutCandidates& candidates);

// Writes the figure rows, figure text and tags of every page in `pages`
// and marks each done, in one transaction; after a failure the pages are
// still waiting with their old figures, figure text and tags.
DbStatus store_page_figures(Connection& conn, std::int64_t file_id,
                            std::span<const content::PageFigureRows> pages);

// Sets layout_done on each listed page, in one transaction.
DbStatus mark_layout_done(Connection& conn, std::span<const std::int64_t> rowids);

DbResult<std::int64_t> count_layout_pending(Connection& conn);

}  // namespace marl_core::db
