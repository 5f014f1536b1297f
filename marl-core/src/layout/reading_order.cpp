#include "layout/reading_order.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "layout/table.h"
#include "text/line_end_hyphen.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::layout {

namespace {

using records::OcrWordBox;
using Range = std::pair<float, float>;

// The white strip between two text columns is at least this many
// characters (median_char_width) wide: a word space, even in a loose line of
// justified prose, is narrower, and a gutter between columns of a page is
// wider (LaTeX's two columns stand some three characters apart).
constexpr float kGutterChars = 2.0f;
// Each of two text columns is at least this many characters wide: a strip
// beside a column of labels or numbers (an enumeration's, a list's) does not
// part text columns.
constexpr float kColumnChars = 20.0f;
// Lines with words on both sides of the strip that make two columns.
constexpr std::size_t kColumnLines = 2;

constexpr float kInf = std::numeric_limits<float>::infinity();

// The x ranges the words of a line (ordered by x0) leave free, left to
// right, the first from minus infinity and the last to infinity.
std::vector<Range> free_ranges(std::span<const OcrWordBox> words, const Line& line) {
  std::vector<Range> out;
  float covered = -kInf;
  for (std::size_t i : line) {
    const records::NormRect& r = words[i].rect;
    if (!(r.x0 <= r.x1)) continue;  // NaN
    if (r.x0 > covered) out.emplace_back(covered, r.x0);
    covered = std::max(covered, r.x1);
  }
  out.emplace_back(covered, kInf);
  return out;
}

// The parts of both range lists' ranges that both hold, at least `width` wide.
std::vector<Range> common_ranges(const std::vector<Range>& a, const std::vector<Range>& b,
                                 float width) {
  std::vector<Range> out;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const float lo = std::max(a[i].first, b[j].first);
    const float hi = std::min(a[i].second, b[j].second);
    if (hi - lo >= width) out.emplace_back(lo, hi);
    if (a[i].second < b[j].second) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

bool left_of(const records::NormRect& r, const Range& strip) { return r.x1 <= strip.first; }

// Whether the line has words on both sides of the strip.
bool on_both_sides(std::span<const OcrWordBox> words, const Line& line, const Range& strip) {
  bool left = false, right = false;
  for (std::size_t i : line) {
    if (left_of(words[i].rect, strip)) {
      left = true;
    } else if (words[i].rect.x0 >= strip.second) {
      right = true;
    }
  }
  return left && right;
}

// Whether a word of the line stands in the strip.
bool covers(std::span<const OcrWordBox> words, const Line& line, const Range& strip) {
  return std::any_of(line.begin(), line.end(), [&](std::size_t i) {
    const records::NormRect& r = words[i].rect;
    return r.x0 < strip.second && strip.first < r.x1;
  });
}

bool has_letter(std::string_view text) {
  for (const text::CharAt& c : text::decode_chars(text))
    if (text::is_letter(c.ch)) return true;
  return false;
}

// The width of a side's words that hold a letter: dot leaders and page
// numbers beside a contents list are no column of text.
float text_width(std::span<const OcrWordBox> words, const std::vector<std::size_t>& side) {
  float lo = kInf, hi = -kInf;
  for (std::size_t i : side) {
    if (!has_letter(words[i].text)) continue;
    lo = std::min(lo, words[i].rect.x0);
    hi = std::max(hi, words[i].rect.x1);
  }
  return hi > lo ? hi - lo : 0.0f;
}

void append_lines(std::vector<Line>& out, std::vector<Line> lines) {
  for (Line& line : lines) out.push_back(std::move(line));
}

}  // namespace

std::vector<Line> reading_lines(std::span<const OcrWordBox> words,
                                std::span<const std::size_t> indices) {
  std::vector<Line> lines = group_words_into_lines(words, indices);
  if (lines.size() < kColumnLines) return lines;
  const float char_width = median_char_width(words, indices);
  const float gutter = kGutterChars * char_width;
  if (!(gutter > 0)) return lines;

  std::vector<Line> out;
  std::size_t plain = 0;  // lines from here up to `start` read as they stand
  std::size_t start = 0;
  while (start < lines.size()) {
    // The strips inside the first line, and what the lines below leave of them.
    std::vector<Range> strips;
    for (const Range& r : free_ranges(words, lines[start]))
      if (r.first > -kInf && r.second < kInf && r.second - r.first >= gutter) strips.push_back(r);
    std::size_t end = start + 1;
    while (!strips.empty() && end < lines.size()) {
      auto kept = common_ranges(strips, free_ranges(words, lines[end]), gutter);
      if (kept.empty()) break;
      strips = std::move(kept);
      ++end;
    }

    std::optional<Range> split;
    std::vector<std::size_t> left, right;
    for (const Range& strip : strips) {
      const auto both = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(start),
                                      lines.begin() + static_cast<std::ptrdiff_t>(end),
                                      [&](const Line& l) { return on_both_sides(words, l, strip); });
      if (static_cast<std::size_t>(both) < kColumnLines) continue;
      // Lines above that stand clear of the strip belong to the columns: a
      // column may start higher than the other.
      std::size_t first = start;
      while (first > plain && !covers(words, lines[first - 1], strip)) --first;
      std::vector<std::size_t> l, r, all;
      for (std::size_t k = first; k < end; ++k)
        for (std::size_t i : lines[k]) {
          (left_of(words[i].rect, strip) ? l : r).push_back(i);
          all.push_back(i);
        }
      if (text_width(words, l) < kColumnChars * char_width ||
          text_width(words, r) < kColumnChars * char_width)
        continue;
      if (table_from_region(words, all)) continue;
      split = strip;
      for (std::size_t k = plain; k < first; ++k) out.push_back(std::move(lines[k]));
      left = std::move(l);
      right = std::move(r);
      break;
    }
    if (!split) {
      ++start;
      continue;
    }
    append_lines(out, reading_lines(words, left));
    append_lines(out, reading_lines(words, right));
    plain = start = end;
  }
  for (std::size_t k = plain; k < lines.size(); ++k) out.push_back(std::move(lines[k]));
  return out;
}

namespace {

// read_words over words in reading order, where `ends_line[i]` tells that
// word i ends a line and word i + 1 begins the next.
std::vector<ReadWord> join_line_ends(std::span<const OcrWordBox> words,
                                     const std::vector<bool>& ends_line) {
  std::vector<ReadWord> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size();) {
    ReadWord w{words[i].text, i, 1};
    std::size_t last = i;
    while (last + 1 < words.size() && ends_line[last]) {
      auto joined = text::joined_at_line_end(w.text, words[last + 1].text);
      if (!joined) break;
      w.text = std::move(*joined);
      ++last;
      ++w.count;
    }
    out.push_back(std::move(w));
    i = last + 1;
  }
  return out;
}

std::string text_of(const std::vector<ReadWord>& words) {
  std::string out;
  for (const ReadWord& w : words) {
    if (!out.empty()) out.push_back(' ');
    out += w.text;
  }
  return out;
}

}  // namespace

std::vector<ReadWord> read_words(std::span<const OcrWordBox> words) {
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<bool> ends_line(words.size(), false);
  std::vector<bool> starts_line(words.size(), false);
  for (const Line& line : reading_lines(words, all)) {
    if (line.empty()) continue;
    starts_line[line.front()] = true;
    ends_line[line.back()] = true;
  }
  for (std::size_t i = 0; i < words.size(); ++i)
    ends_line[i] = ends_line[i] && i + 1 < words.size() && starts_line[i + 1];
  return join_line_ends(words, ends_line);
}

OcrReading ocr_reading(std::vector<OcrWordBox> words) {
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  OcrReading out;
  out.words.reserve(words.size());
  std::vector<bool> ends_line;
  ends_line.reserve(words.size());
  for (const Line& line : reading_lines(words, all)) {
    for (std::size_t i : line) {
      out.words.push_back(std::move(words[i]));
      ends_line.push_back(false);
    }
    if (!line.empty()) ends_line.back() = true;
  }
  out.text = text_of(join_line_ends(out.words, ends_line));
  return out;
}

}  // namespace marl_core::layout
