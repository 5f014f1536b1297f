/*
 * Builds the stored figure rows, figure text and tags for a batch of pages. page_figure_rows pairs
 * each page with its detected boxes and hands them to rows_of_page, which fills in recognised
 * words, adjusts labels and then derives the rows. The page's context supplies the section line
 * and captions, and the bodies of the whole file are passed along for the figure text.
 */
#include "content/figures.h"

#include <algorithm>
#include <string_view>

#include "layout/word_text.h"
#include "text/page_text.h"
#include "text/utf8.h"

namespace marl_core::content {
namespace {

constexpr std::size_t kRegionTextChars = 1500;

// Returns at least one line, even for an empty context, which rows_of_page relies on when it calls
// front(). A "\r" is removed just before a newline: "A\r\nB\r" gives "A" and "B\r".
std::vector<std::string> split_context_lines(std::string_view context) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = context.find('\n', from);
    std::string_view line = context.substr(from, nl == std::string_view::npos ? nl : nl - from);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return lines;
}

PageFigureRows rows_of_page(const FigurePageBase& page, std::vector<records::FigureBox> boxes,
                            std::span<const std::string> page_texts) {
  // Without a word list that decodes, the boxes keep the text they came with.
  if (page.is_ocr && page.ocr_boxes_blob) {
    if (auto words = records::read_word_box_list(*page.ocr_boxes_blob)) {
      for (records::FigureBox& box : boxes) {
        if (!cards::is_figure_region_label(box.label)) continue;
        const auto inside = layout::words_in_rect(*words, box.rect);
        const std::string lines = layout::region_text_lines(*words, inside);
        box.text = std::string(text::first_chars_at_word(lines, kRegionTextChars));
      }
    }
  }
  const std::vector<std::string> lines = split_context_lines(page.context);
  const std::string& section_line = lines.front();
  const std::vector<std::string> caption_lines(lines.begin() + 1, lines.end());
  // Must run before the rows and kinds are taken, since both read the boxes it may relabel.
  cards::relabel_chart_figures(boxes, section_line, caption_lines);
  PageFigureRows rows;
  rows.page_rowid = page.page_rowid;
  rows.page_num = page.page_num;
  rows.figures = cards::build_figure_rows(boxes, caption_lines);
  std::vector<std::string> kinds;
  for (const records::FigureBox& box : boxes) {
    if (!cards::is_figure_region_label(box.label)) continue;
    // Keeps each label once, in order of first appearance.
    if (std::find(kinds.begin(), kinds.end(), box.label) == kinds.end()) kinds.push_back(box.label);
  }
  rows.figure_text = cards::build_figure_column_text(rows.figures, page_texts);
  rows.tags = cards::merge_figure_tags(page.tags, kinds);
  return rows;
}

}  // namespace

std::vector<PageFigureRows> page_figure_rows(const FigureBase& base,
                                             std::span<const records::PageFigures> results) {
  std::vector<std::string> page_texts;
  page_texts.reserve(base.bodies.size());
  for (const cards::DocumentPage& body : base.bodies) page_texts.push_back(body.second);
  std::vector<PageFigureRows> out;
  out.reserve(base.pages.size());
  for (const FigurePageBase& page : base.pages) {
    std::vector<records::FigureBox> boxes;
    // The first result for a page wins. A page with none goes on with empty boxes, so it still
    // gets its entry. The boxes are copied because rows_of_page changes them.
    for (const records::PageFigures& result : results) {
      if (result.page_num == page.page_num) {
        boxes = result.boxes;
        break;
      }
    }
    out.push_back(rows_of_page(page, std::move(boxes), page_texts));
  }
  return out;
}

}  // namespace marl_core::content
