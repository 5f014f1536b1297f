#pragma once

// The figure detection results of a batch of pages turned into the rows the
// index stores for them (figure rows, the page's figure text and tags),
// given what the index holds of those pages. The index writes them as they
// are given (db/figures.h).
//
// Pure functions of their arguments, callable from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "cards/figures.h"
#include "records/records.h"

namespace marl_core::content {

// What the index holds of one page of the batch.
struct FigurePageBase {
  std::int64_t page_rowid = 0;  // passed through to the rows
  std::uint32_t page_num = 0;
  bool is_ocr = false;
  std::string context;  // plain text
  std::string tags;
  std::optional<std::vector<std::uint8_t>> ocr_boxes_blob;
};

struct FigureBase {
  std::vector<cards::DocumentPage>
      bodies;  // every page of the file: (page number, plain body), page order
  std::vector<FigurePageBase> pages;  // the batch
};

struct PageFigureRows {
  std::int64_t page_rowid = 0;
  std::uint32_t page_num = 0;
  std::vector<cards::FigureRow> figures;
  std::string figure_text;  // the page's figure column
  std::string tags;         // the page's new tags
};

// One entry per page of the batch, in batch order; a page without an entry
// in `results` gets no figures. On scanned pages the recognised words inside
// a figure become its text.
std::vector<PageFigureRows> page_figure_rows(const FigureBase& base,
                                             std::span<const records::PageFigures> results);

}  // namespace marl_core::content
