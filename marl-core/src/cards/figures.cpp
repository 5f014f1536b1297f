/*
 * Turns the layout boxes of one page into figure rows, searchable text and tag words. Labels are
 * corrected first, because the rows copy them and the tag words are chosen by them; the rows then
 * feed the column text. Regions and title boxes are paired by geometry, and caption lines fill the
 * gaps in reading order from the top. The steps share no state and pass their results on through
 * arguments, so a caller that skips or reorders one gets output from stale labels.
 */
#include "cards/figures.h"

#include <algorithm>
#include <optional>

#include "cards/captions.h"
#include "text/page_text.h"
#include "text/unicode.h"
#include "units/quantities.h"

namespace marl_core::cards {

namespace {

// A box that is neither a title nor a region, such as "text" or "header", is left out by
// build_figure_rows.
bool is_title_label(std::string_view label) {
  return label == "figure_title" || label == "chart_title" || label == "table_title";
}

float rect_width(const records::NormRect& r) { return r.x1 - r.x0; }

// The vertical gap between a region and a title box, negative when they
// overlap.
float vertical_gap(const records::NormRect& region, const records::NormRect& title) {
  // y grows downwards, so this is a title below the region: a region ending at 0.5 and a title
  // starting at 0.58 give 0.08. Boxes that just touch give 0.
  if (title.y0 >= region.y1) return title.y0 - region.y1;
  if (region.y0 >= title.y1) return region.y0 - title.y1;
  // The height both boxes share, negated: a region from 0.2 to 0.5 and a title from 0.48 to 0.55
  // give -0.02.
  return -(std::min(region.y1, title.y1) - std::max(region.y0, title.y0));
}

// The tag words a figure kind adds, in order.
std::span<const std::string_view> kind_words(std::string_view kind) {
  // The arrays are static because the returned span points into them, and merge_figure_tags keeps
  // views of their words until it has joined them.
  static constexpr std::string_view kAlgorithm[] = {"algorithm", "algorithms"};
  static constexpr std::string_view kFormula[] = {"equation", "equations", "formula", "formulas"};
  static constexpr std::string_view kTable[] = {"table", "tables"};
  static constexpr std::string_view kChart[] = {"chart", "charts", "graph", "graphs",
                                                "plot",  "plots",  "curve", "curves"};
  static constexpr std::string_view kImage[] = {"figure", "figures", "image",   "images",
                                                "photo",  "photos",  "picture", "pictures"};
  if (kind == "algorithm") return kAlgorithm;
  if (kind == "formula") return kFormula;
  if (kind == "table") return kTable;
  if (kind == "chart") return kChart;
  if (kind == "image") return kImage;
  return {};
}

}  // namespace

bool is_figure_region_label(std::string_view label) {
  return label == "image" || label == "chart" || label == "table" || label == "formula" ||
         label == "algorithm";
}

// An image needs any one of three cues: the section, a caption or its own text. A table needs the
// section and must not be contradicted by the captions. Other labels stay as they are.
void relabel_chart_figures(std::vector<records::FigureBox>& boxes, std::string_view section_line,
                           std::span<const std::string> caption_lines) {
  const std::string section = text::to_lower(section_line);
  const bool characteristics = text::contains(section, "typical characteristics") ||
                               text::contains(section, "typical performance");
  std::vector<std::string> captions;
  for (const std::string& c : caption_lines) captions.push_back(text::to_lower(c));
  const bool fig_caption = std::any_of(captions.begin(), captions.end(),
                                       [](const std::string& c) { return text::starts_with(c, "fig"); });
  // A caption may end in " vs", but the box text below needs a blank on both sides, so a box
  // reading "Gain vs" stays an image.
  const bool plot_caption = std::any_of(captions.begin(), captions.end(), [](const std::string& c) {
    return text::contains(c, " vs") || text::contains(c, "plot") || text::contains(c, "curve");
  });
  for (records::FigureBox& box : boxes) {
    if (box.label == "image") {
      if (characteristics || plot_caption || text::contains(text::to_lower(box.text), " vs "))
        box.label = "chart";
    } else if (box.label == "table") {
      // With captions present, at least one has to start with "fig". A characteristics page whose
      // one caption is "Table 1: Limits" keeps its table.
      if (characteristics && (captions.empty() || fig_caption)) box.label = "chart";
    }
  }
}

std::vector<FigureRow> build_figure_rows(std::span<const records::FigureBox> boxes,
                                         std::span<const std::string> caption_lines) {
  std::vector<const records::FigureBox*> regions;
  std::vector<const records::FigureBox*> titles;
  for (const records::FigureBox& b : boxes) {
    if (is_figure_region_label(b.label)) regions.push_back(&b);
    else if (is_title_label(b.label)) titles.push_back(&b);
  }
  // This order decides more than the rows: upper regions choose their title first and take the
  // earlier caption lines. Regions with the same top edge keep the order of the boxes.
  std::stable_sort(regions.begin(), regions.end(),
                   [](const auto* a, const auto* b) { return a->rect.y0 < b->rect.y0; });

  std::vector<bool> taken(titles.size(), false);
  std::vector<std::optional<std::string>> title_captions(regions.size());
  for (std::size_t r = 0; r < regions.size(); ++r) {
    const records::NormRect& rr = regions[r]->rect;
    std::optional<std::size_t> best;
    float best_gap = 0;
    for (std::size_t t = 0; t < titles.size(); ++t) {
      if (taken[t]) continue;
      const records::NormRect& tr = titles[t]->rect;
      const float overlap = std::max(0.0f, std::min(rr.x1, tr.x1) - std::max(rr.x0, tr.x0));
      // The shared width must reach 30% of the narrower box, so a title 0.1 wide under a chart 0.8
      // wide needs just 0.03. The tiny floor keeps a box of zero width from passing with zero
      // overlap, and the negated form also turns away NaN coordinates.
      if (!(overlap >= 0.3f * std::max(std::min(rect_width(rr), rect_width(tr)), 0.000001f)))
        continue;
      const float gap = vertical_gap(rr, tr);
      // Allows a slight overlap of up to 0.01 and a distance of up to 0.08, above or below the
      // region.
      if (!(gap >= -0.01f && gap <= 0.08f)) continue;
      // The strict comparison leaves a tie with the title that comes first among the boxes; the
      // other stays free for a later region.
      if (!best || gap < best_gap) {
        best = t;
        best_gap = gap;
      }
    }
    if (best) {
      taken[*best] = true;
      // Set even when the title's text is empty, so a paired region never uses up a caption line.
      title_captions[r] = text::truncate_chars_trimmed(titles[*best]->text, 120);
    }
  }

  std::vector<FigureRow> rows;
  // Advances for untitled regions alone. With one line and two regions, the first of them titled,
  // the line goes to the second. Once the lines run out, captions stay empty.
  std::size_t next_line = 0;
  for (std::size_t r = 0; r < regions.size(); ++r) {
    FigureRow row{regions[r]->label, {}, regions[r]->text, regions[r]->rect};
    if (title_captions[r]) {
      row.caption = std::move(*title_captions[r]);
    } else if (next_line < caption_lines.size()) {
      row.caption = caption_lines[next_line++];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string build_figure_column_text(std::span<const FigureRow> rows,
                                     std::span<const std::string> page_texts) {
  std::string out;
  for (const FigureRow& row : rows) {
    std::vector<std::string> parts;
    if (!row.caption.empty()) parts.push_back(row.caption);
    if (!row.text.empty()) parts.push_back(row.text);
    std::string mentions;
    for (const std::string& m : find_figure_mentions(row.caption, page_texts)) {
      if (!mentions.empty()) mentions.push_back(' ');
      mentions.append(m);
    }
    if (!mentions.empty()) parts.push_back(std::move(mentions));
    std::string values;
    // The line break keeps the last word of the caption and the first of the text from running
    // together into one quantity.
    for (std::string_view w : units::quantity_tags_for_text(row.caption + "\n" + row.text)) {
      if (!values.empty()) values.push_back(' ');
      values.append(w);
    }
    if (!values.empty()) parts.push_back(std::move(values));
    // A row without content leaves no blank line, and parts.front() below needs at least one
    // element.
    if (parts.empty()) continue;
    if (!out.empty()) out.push_back('\n');
    out.append(text::join_lines(parts.front(), std::span(parts).subspan(1)));
  }
  // The limit covers the joined text of the page, so a long early row can push later rows out
  // entirely.
  return text::truncate_chars_trimmed(out, 4000);
}

std::string merge_figure_tags(std::string_view old_tags, std::span<const std::string> kinds) {
  const bool any_region = std::any_of(kinds.begin(), kinds.end(),
                                      [](const std::string& k) { return is_figure_region_label(k); });
  // Views into old_tags and the static word lists; they are copied into the result before either
  // can go away.
  std::vector<std::string_view> words;
  auto add = [&](std::string_view w) {
    if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
  };
  for (std::string_view w : text::split_white_space(old_tags)) {
    // These four words were guessed from captions, so real region labels replace them. A "chart"
    // region adds them again further back: "graph chart foo" becomes "foo chart charts graph
    // graphs" and so on. The comparison is exact, so "Graph" stays.
    if (any_region && (w == "graph" || w == "graphs" || w == "chart" || w == "charts")) continue;
    add(w);
  }
  for (const std::string& kind : kinds)
    for (std::string_view w : kind_words(kind)) add(w);
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

}  // namespace marl_core::cards
