#pragma once

// From the layout model's boxes of one page to what the index keeps about its
// figures: figure rows with captions, the figure column text and new tags.
// The index calls the four steps below in the order they are declared. Pure
// functions of their arguments, like the rest of cards.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/cards.h"

namespace marl_core::cards {

// One figure of a page, stored as one row of the figures table.
struct FigureRow {
  std::string label;
  std::string caption;
  std::string text;
  records::NormRect rect;
  friend bool operator==(const FigureRow&, const FigureRow&) = default;
};

// True exactly for "image", "chart", "table", "formula" and "algorithm".
bool is_figure_region_label(std::string_view label);

// Relabels plot-like "image" and "table" boxes as "chart" in place, judged
// from the page's section line (first context line) and caption lines
// (further lines).
void relabel_chart_figures(std::vector<records::FigureBox>& boxes, std::string_view section_line,
                           std::span<const std::string> caption_lines);

// One row per region box, by top edge (stable); captions from a nearby title
// box, else from the caption lines in order.
std::vector<FigureRow> build_figure_rows(std::span<const records::FigureBox> boxes,
                                         std::span<const std::string> caption_lines);

// The page's figure column: per row its caption, text, citing sentences of the
// document and quantity words; at most 4000 characters. `page_texts`: the
// bodies of every page of the same file, in page order.
std::string build_figure_column_text(std::span<const FigureRow> rows,
                                     std::span<const std::string> page_texts);

// The page's new tags text: the old tag words (each once; the text-based chart
// words dropped when a region kind is given) and the words of each kind
// (kinds: the page's distinct region labels, in the order of their first box).
std::string merge_figure_tags(std::string_view old_tags, std::span<const std::string> kinds);

}  // namespace marl_core::cards
