#pragma once

// From the layout model's boxes of one page to what the index keeps about its
// figures: figure rows with captions, the figure column text and new tags.
// cards.h exposes the same steps under the names the index calls.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/cards.h"

namespace marl_core::cards {

// Relabels plot-like "image" and "table" boxes as "chart".
void relabel_chart_figures(std::vector<records::FigureBox>& boxes, std::string_view section_line,
                           std::span<const std::string> caption_lines);

// One row per region box, by top edge; captions from title boxes, else from
// the caption lines in order.
std::vector<FigureRow> build_figure_rows(std::span<const records::FigureBox> boxes,
                                         std::span<const std::string> caption_lines);

// The page's figure column: per row its caption, text, citing sentences of the
// document and quantity words; at most 4000 characters.
std::string build_figure_column_text(std::span<const FigureRow> rows,
                                     std::span<const std::string> page_texts);

// The old tag words (each once; the text-based chart words dropped when a
// region kind is given) and the words of each kind.
std::string merge_figure_tags(std::string_view old_tags, std::span<const std::string> kinds);

}  // namespace marl_core::cards
