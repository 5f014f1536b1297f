/*
 * Turns loose word boxes into lines, text, rectangles and selections, passing words around as
 * indices into one span. Most of it rests on group_words_into_lines, which clusters words by
 * vertical centre on the scale of the median word height; region_text_lines takes its lines from
 * reading_lines instead. A drag selection further cuts the lines into segments at wide gaps, finds
 * the column range near both points and gathers the words line by line. Grouping drops indices
 * outside the span, and the helpers that work on its lines index without a check of their own. No
 * state is kept between calls.
 */
#include "layout/word_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "layout/reading_order.h"
#include "text/line_end_hyphen.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::layout {

namespace {

using records::NormRect;
using records::OcrWordBox;

// A key whose signed order is the IEEE 754 total order of the float.
std::int32_t total_order_key(float f) {
  // Positive floats already order like their bits read as an integer, but negative ones run
  // backwards. Flipping the lower 31 bits turns them round: -2 becomes 0xBFFFFFFF and -1 becomes
  // 0xC07FFFFF, which is greater. -0 becomes -1, just below +0.
  std::int32_t i = std::bit_cast<std::int32_t>(f);
  if (i < 0) i ^= 0x7fffffff;
  return i;
}

// Plain < is no valid sort order once a NaN is present, because NaN would seem equal to
// everything. Here a positive NaN sorts after infinity and a negative one before minus infinity,
// so the sorts stay well defined.
bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

float centre_y(const NormRect& r) { return (r.y0 + r.y1) / 2; }

// Whether `text` holds a letter or a digit (not only punctuation).
bool has_word_char(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    const char32_t ch = text::decode_at(text, pos, len);
    if (text::is_word_char(ch)) return true;
    pos += len;
  }
  return false;
}

std::vector<std::size_t> valid_indices(std::span<const OcrWordBox> words,
                                       std::span<const std::size_t> indices) {
  // Keeps the caller's order, and duplicates too: an index listed twice stays twice.
  std::vector<std::size_t> out;
  out.reserve(indices.size());
  for (std::size_t i : indices)
    if (i < words.size()) out.push_back(i);
  return out;
}

// Bounds of a set of words; NaN coordinates are ignored (fmin/fmax).
NormRect bounds_of(std::span<const OcrWordBox> words, std::span<const std::size_t> indices) {
  // Starts from an inverted box so that the first real coordinate replaces each edge. The indices
  // are not checked here and must lie inside `words`.
  const float inf = std::numeric_limits<float>::infinity();
  NormRect r{inf, inf, -inf, -inf};
  bool any_x0 = false, any_y0 = false, any_x1 = false, any_y1 = false;
  for (std::size_t i : indices) {
    const NormRect& w = words[i].rect;
    // fmin returns the other operand when one is NaN, so a NaN edge changes nothing. The flag
    // records whether a number was seen at all.
    r.x0 = std::fmin(r.x0, w.x0), any_x0 = any_x0 || !std::isnan(w.x0);
    r.y0 = std::fmin(r.y0, w.y0), any_y0 = any_y0 || !std::isnan(w.y0);
    r.x1 = std::fmax(r.x1, w.x1), any_x1 = any_x1 || !std::isnan(w.x1);
    r.y1 = std::fmax(r.y1, w.y1), any_y1 = any_y1 || !std::isnan(w.y1);
  }
  // An edge without a single number becomes NaN instead of keeping its starting infinity. For an
  // empty list that is all four, and later comparisons with them are false.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  if (!any_x0) r.x0 = nan;
  if (!any_y0) r.y0 = nan;
  if (!any_x1) r.x1 = nan;
  if (!any_y1) r.y1 = nan;
  return r;
}

// Relies on each line running left to right, as the gap is measured from the last word added. With
// a median height of 0.02 a gap of up to about 0.06 stays in the segment: columns 0.05 apart are
// joined, columns 0.1 apart are cut. Overlapping words have a negative gap and stay together.
std::vector<std::vector<Segment>> split_segments(std::span<const OcrWordBox> words,
                                                 const std::vector<Line>& lines, float median) {
  std::vector<std::vector<Segment>> out;
  out.reserve(lines.size());
  for (const Line& line : lines) {
    std::vector<Segment> segments;
    for (std::size_t i : line) {
      // The comparison is written so that it is false for NaN: a word whose gap cannot be measured
      // starts its own segment.
      if (!segments.empty() &&
          3 * median >= words[i].rect.x0 - words[segments.back().back()].rect.x1) {
        segments.back().push_back(i);
      } else {
        segments.push_back({i});
      }
    }
    out.push_back(std::move(segments));
  }
  return out;
}

}  // namespace

std::vector<std::size_t> words_in_rect(std::span<const OcrWordBox> words, const NormRect& rect) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const NormRect& w = words[i].rect;
    const float cx = (w.x0 + w.x1) / 2;
    const float cy = (w.y0 + w.y1) / 2;
    // Comparisons with NaN are false, so a NaN centre is outside.
    if (rect.x0 <= cx && cx <= rect.x1 && rect.y0 <= cy && cy <= rect.y1) out.push_back(i);
  }
  return out;
}

// Filters by the sides first and groups afterwards, so a word beyond the sides can neither hold a
// line nor be brought in by one. With line centres at 0.213, 0.216, 0.21 and 0.213 and a lower
// edge at 0.2115, one word is inside, and it brings the other three.
std::vector<std::size_t> words_in_area(std::span<const OcrWordBox> words, const NormRect& rect) {
  std::vector<std::size_t> between_sides;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const float cx = (words[i].rect.x0 + words[i].rect.x1) / 2;
    if (rect.x0 <= cx && cx <= rect.x1) between_sides.push_back(i);  // false for NaN
  }
  std::vector<std::size_t> out;
  for (const Line& line : group_words_into_lines(words, between_sides)) {
    const bool held = std::any_of(line.begin(), line.end(), [&](std::size_t i) {
      const float cy = centre_y(words[i].rect);
      return rect.y0 <= cy && cy <= rect.y1;
    });
    if (held) out.insert(out.end(), line.begin(), line.end());
  }
  // The lines come out in reading order, but callers are promised ascending indices.
  std::sort(out.begin(), out.end());
  return out;
}

float median_word_height(std::span<const OcrWordBox> words, std::span<const std::size_t> indices) {
  std::vector<float> heights, mark_heights;
  for (std::size_t i : indices) {
    if (i >= words.size()) continue;
    const float height = words[i].rect.y1 - words[i].rect.y0;
    (has_word_char(words[i].text) ? heights : mark_heights).push_back(height);
  }
  // Marks alone (dot leaders, dashes) are far lower than the line they sit
  // on; on a contents page they are most of the boxes, and their height
  // would split every line apart. They count only when nothing else is.
  if (heights.empty()) heights = std::move(mark_heights);
  // Must come before the indexing below, which needs at least one value.
  if (heights.empty()) return 0;
  std::stable_sort(heights.begin(), heights.end(), total_less);
  // For three heights this is index 1, the middle; for four it is index 2, so 0.1, 0.2, 0.3, 0.4
  // give 0.3. No average is taken, so the result is a height that occurs.
  return heights[heights.size() / 2];
}

float median_char_width(std::span<const OcrWordBox> words, std::span<const std::size_t> indices) {
  std::vector<float> widths, mark_widths;
  for (std::size_t i : indices) {
    if (i >= words.size()) continue;
    std::size_t cells = 0;
    const std::string_view text = words[i].text;
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t len = 1;
      // Two ideographs in a box 0.08 wide make four cells of 0.02, comparable with the narrower
      // letters around them.
      cells += text::is_cjk_char(text::decode_at(text, pos, len)) ? 2 : 1;
      pos += len;
    }
    // A word with empty text has no character to measure, and dividing by its count would be a
    // division by zero.
    if (cells == 0) continue;
    const float width = (words[i].rect.x1 - words[i].rect.x0) / static_cast<float>(cells);
    (has_word_char(text) ? widths : mark_widths).push_back(width);
  }
  if (widths.empty()) widths = std::move(mark_widths);
  if (widths.empty()) return 0;
  std::stable_sort(widths.begin(), widths.end(), total_less);
  return widths[widths.size() / 2];
}

std::vector<Line> group_words_into_lines(std::span<const OcrWordBox> words,
                                         std::span<const std::size_t> indices) {
  // Drops indices outside the span first, since the sort and everything after it read `words`
  // directly.
  std::vector<std::size_t> sorted = valid_indices(words, indices);
  const float tolerance = 0.5f * median_word_height(words, sorted);
  // The pass below compares a word with the last line alone, which works only because the centres
  // arrive from top to bottom.
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return total_less(centre_y(words[a].rect), centre_y(words[b].rect));
  });
  std::vector<Line> lines;
  // Sum of the centres in the last line; divided by the line's size it gives the mean. It must
  // change with each word added and start over with each new line.
  float sum = 0;
  for (std::size_t i : sorted) {
    const float cy = centre_y(words[i].rect);
    if (!lines.empty()) {
      // With a tolerance of 0.01, centres 0.110 and 0.114 share a line whose mean becomes 0.112. A
      // small raised word centred at 0.09 stays apart from words at 0.11.
      const float diff = std::fabs(cy - sum / static_cast<float>(lines.back().size()));
      if (tolerance >= diff) {  // false for NaN
        lines.back().push_back(i);
        sum += cy;
        continue;
      }
    }
    lines.push_back({i});
    sum = cy;
  }
  // Words entered each line by height, so the left to right order has to be made now. Equal left
  // edges keep their earlier order.
  for (Line& line : lines)
    std::stable_sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
      return total_less(words[a].rect.x0, words[b].rect.x0);
    });
  return lines;
}

std::string region_text_lines(std::span<const OcrWordBox> words,
                              std::span<const std::size_t> indices) {
  std::string out;
  const std::vector<Line> lines = reading_lines(words, indices);
  // A word hyphenated at a line end reads whole at the end of its first
  // line, as the stored text has it: its later parts leave their lines, and
  // a line that held nothing else is no line of the copy.
  std::vector<bool> first_taken(lines.size(), false);
  bool first_line = true;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    const std::size_t from = first_taken[l] ? 1 : 0;
    // Skips the line before a newline is written; otherwise the copy would have a blank line where
    // the moved part stood.
    if (first_taken[l] && line.size() == 1) continue;
    if (!first_line) out.push_back('\n');
    first_line = false;
    for (std::size_t k = from; k < line.size(); ++k) {
      if (k > from) out.push_back(' ');
      // A copy, because joining may lengthen it while the box keeps its own text.
      std::string word = words[line[k]].text;
      if (k + 1 == line.size()) {
        // Follows a word over several lines. "docu-" takes "men-", which was alone on its line, so
        // the search goes on and takes "tation". There it stops, since "here" follows on the same
        // line and ends the word. Marks go only to later lines, so a line's mark is settled before
        // the outer loop reaches it.
        for (std::size_t n = l + 1; n < lines.size() && !lines[n].empty(); ++n) {
          auto joined = text::joined_at_line_end(word, words[lines[n].front()].text);
          if (!joined) break;
          word = std::move(*joined);
          first_taken[n] = true;
          if (lines[n].size() > 1) break;
        }
      }
      out.append(word);
    }
  }
  return out;
}

namespace {

// The next line (from `next` on) that has words; its rectangle. `next` moves
// past it. Nothing when no line is left.
std::optional<NormRect> table_row_step(std::span<const Line> lines, std::size_t& next,
                                       std::span<const OcrWordBox> words) {
  while (next < lines.size()) {
    // Moves on even when the line is empty, so a caller's loop comes to an end.
    const Line& line = lines[next++];
    if (!line.empty()) return bounds_of(words, line);
  }
  return std::nullopt;
}

}  // namespace

std::vector<NormRect> line_boxes(std::span<const OcrWordBox> words,
                                 std::span<const std::size_t> indices) {
  const std::vector<Line> lines = group_words_into_lines(words, indices);
  std::vector<NormRect> out;
  std::size_t next = 0;
  while (auto r = table_row_step(lines, next, words)) out.push_back(*r);
  return out;
}

std::pair<float, float> nearest_segment_x_range(std::span<const OcrWordBox> words,
                                                std::span<const std::vector<Segment>> lines,
                                                Point p) {
  std::optional<float> best;
  std::pair<float, float> range{0.0f, 1.0f};
  for (const std::vector<Segment>& line : lines) {
    for (const Segment& seg : line) {
      if (seg.empty()) continue;
      const NormRect r = bounds_of(words, seg);
      const float dx = std::max(0.0f, std::max(r.x0 - p.x, p.x - r.x1));
      const float dy = std::max(0.0f, std::max(r.y0 - p.y, p.y - r.y1));
      // For the point (0.55, 0.2), a segment above it ending at y 0.12 scores 4 x 0.08 = 0.32 and
      // one below starting at 0.3 scores 0.4, so the upper one wins.
      const float distance = 4 * dy + dx;
      // Strictly less, which leaves a tie with the earlier segment.
      if (!best || distance < *best) {
        best = distance;
        range = {r.x0, r.x1};
      }
    }
  }
  return range;
}

namespace {

// The next line (from `next` on) with words in the column range whose vertical
// extent meets the vertical range: its gathered words. `next` moves past it.
std::optional<std::vector<std::size_t>> table_column_step(
    std::span<const std::vector<Segment>> lines, std::size_t& next,
    std::span<const OcrWordBox> words, std::pair<float, float> x_range,
    std::pair<float, float> y_range) {
  while (next < lines.size()) {
    const std::vector<Segment>& line = lines[next++];
    std::vector<std::size_t> gathered;
    for (const Segment& seg : line) {
      if (seg.empty()) continue;
      const NormRect r = bounds_of(words, seg);
      // Takes whole segments: one that only touches the range brings all its words, including
      // those beyond it.
      if (r.x0 <= x_range.second && r.x1 >= x_range.first)
        gathered.insert(gathered.end(), seg.begin(), seg.end());
    }
    if (gathered.empty()) continue;
    // Measures the gathered words rather than the whole line, so a tall word in another column
    // cannot pull the line into the vertical range.
    const NormRect r = bounds_of(words, gathered);
    if (r.y1 >= y_range.first && r.y0 <= y_range.second) return gathered;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::size_t> select_words_between_points(std::span<const OcrWordBox> words, Point p1,
                                                     Point p2) {
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const float median = median_word_height(words, all);
  const std::vector<Line> lines = group_words_into_lines(words, all);
  const std::vector<std::vector<Segment>> segmented = split_segments(words, lines, median);

  const auto [ax0, ax1] = nearest_segment_x_range(words, segmented, p1);
  const auto [bx0, bx1] = nearest_segment_x_range(words, segmented, p2);
  // Spans both segments, so a drag from one column to another also covers what lies between them.
  const std::pair<float, float> x_range{std::fmin(ax0, bx0), std::fmax(ax1, bx1)};
  const std::pair<float, float> y_range{std::min(p1.y, p2.y), std::max(p1.y, p2.y)};
  // Orders the points from top to bottom, which makes an upward drag select the same words as a
  // downward one.
  const Point start = p2.y < p1.y ? p2 : p1;
  const Point end = p2.y < p1.y ? p1 : p2;

  std::vector<std::vector<std::size_t>> kept;
  std::size_t next = 0;
  while (auto gathered = table_column_step(segmented, next, words, x_range, y_range))
    kept.push_back(std::move(*gathered));

  std::vector<std::size_t> out;
  if (kept.empty()) return out;
  if (kept.size() == 1) {
    // On a single line either point may be the left one, so the range is ordered by x, not by
    // start and end.
    const float lo = std::min(p1.x, p2.x);
    const float hi = std::max(p1.x, p2.x);
    for (std::size_t i : kept.front())
      if (words[i].rect.x1 >= lo && words[i].rect.x0 <= hi) out.push_back(i);
    return out;
  }
  // The first line keeps what reaches start.x or lies right of it, the last what begins by end.x,
  // and lines between are taken whole. Dragging from x 0.27 on line one to 0.27 on line three,
  // with words at 0.1, 0.22 and 0.34 and 0.1 wide, drops the first word of line one and the last
  // of line three.
  for (std::size_t i : kept.front())
    if (words[i].rect.x1 >= start.x) out.push_back(i);
  for (std::size_t l = 1; l + 1 < kept.size(); ++l)
    out.insert(out.end(), kept[l].begin(), kept[l].end());
  for (std::size_t i : kept.back())
    if (words[i].rect.x0 <= end.x) out.push_back(i);
  return out;
}

}  // namespace marl_core::layout
