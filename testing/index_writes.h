#pragma once

// The index's store paths as the indexer runs them, on one connection: read
// what the index holds, work the rows out, write them. For tests and
// benchmarks that fill a real index the way the indexer does. Header-only so
// that any module test that links the index can use it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "content/extracted_file.h"
#include "content/figures.h"
#include "content/ocr_page.h"
#include "db/extracted_file.h"
#include "db/figures.h"
#include "db/ocr_page.h"
#include "paths/path_key.h"
#include "records/records.h"

namespace marl_testing {

// A whole extraction: the file row, pages, acronyms, queue rows (whole pages
// and `regions`) and, when given, the document facts, in one transaction.
// `content_sha256` stands for the file's bytes: a later store of the same
// digest carries the OCR work; a store without one carries nothing.
inline marl_core::db::DbResult<std::int64_t> store_extracted(
    marl_core::db::Connection& conn, const marl_core::paths::PathRecord& record, std::int64_t mtime,
    std::int64_t size, std::vector<marl_core::records::ExtractedPage> pages,
    std::span<const marl_core::records::OutlineEntry> outline, std::int32_t priority,
    std::span<const marl_core::records::PageRegions> regions = {},
    const std::optional<marl_core::records::PdfInfo>& info = std::nullopt,
    std::string_view content_sha256 = {}) {
  auto analysis = marl_core::content::analyse_extraction(std::move(pages), outline);
  auto earlier = marl_core::db::read_earlier_ocr(conn, record, mtime, size, content_sha256);
  if (!earlier) return std::unexpected(earlier.error());
  const auto rows =
      marl_core::content::extracted_file_rows(std::move(analysis), std::move(*earlier), regions);
  return marl_core::db::store_extracted_file(conn, record, mtime, size, content_sha256, priority,
                                             rows, info);
}

// One OCR result; false when it came late and nothing was stored.
inline marl_core::db::DbResult<bool> store_ocr_result(
    marl_core::db::Connection& conn, std::int64_t file_id,
    const marl_core::records::OcrPageOutput& output) {
  auto base = marl_core::db::read_ocr_page_base(conn, file_id, output.page_num);
  if (!base) return std::unexpected(base.error());
  if (!*base) return false;
  return marl_core::db::store_ocr_page(conn, file_id,
                                       marl_core::content::ocr_page_rows(**base, output));
}

// The figure results of one batch of candidate pages.
inline marl_core::db::DbStatus store_figure_results(
    marl_core::db::Connection& conn, const marl_core::db::LayoutCandidates& candidates,
    std::span<const marl_core::records::PageFigures> results) {
  auto base = marl_core::db::read_figure_base(conn, candidates);
  if (!base) return std::unexpected(base.error());
  return marl_core::db::store_page_figures(conn, candidates.file_id,
                                           marl_core::content::page_figure_rows(*base, results));
}

}  // namespace marl_testing
