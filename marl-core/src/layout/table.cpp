#include "layout/table.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "layout/word_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::layout {

namespace {

// Two words of a line belong to one cell unless the gap between them is
// wider than this many characters (median_char_width): word spaces are
// narrower, even in a typewriter font; columns an em (two characters) or
// more apart split at once. A loose line of justified prose, its spaces as
// wide, is told from a row by the rows around it (below).
constexpr float kCellGapChars = 1.5f;

// Columns set tighter than that (a little over a word space apart) still
// show as white channels down the area: a strip at least this many
// characters wide that no word of any line covers splits cells too, when
// most lines, and three at least, have words on both sides of it, and
// either the strip is at least kChannelSpaces times as wide as the word
// spaces of the area's lines (the gaps inside its cells), or those lines
// have words close by on both sides (within a cell gap: a shorter number of
// a column set flush right or left), a number on one side at least: numbers
// alone leave no word spaces to compare. Word spaces alone never make such
// a channel: in two lines of prose the word spaces of one line meet those
// of the other by chance, and the word spaces of a typewriter font, a
// character wide, stand in line down a listing of code, as wide as the
// spaces beside them.
constexpr float kChannelChars = 1.0f;
constexpr std::size_t kChannelMinLines = 3;
constexpr float kChannelSpaces = 1.5f;

// A column of prose wraps its lines: a line ends where the next line's
// first word would not have fitted. Most of a column's lines that have a
// line below (this share, and kProseMinLines at least) hold kProseWords
// words or more (that hold a letter) and, with a space and that first word, come to more than
// kProseFill of the column's longest line (counted in characters, which a
// proportional font makes a little uneven); a paragraph's last line is
// short. A table's cells stand alone: a word or two, or lengths that leave
// room for the next row's first word.
constexpr std::size_t kProseWords = 3;
constexpr std::size_t kProseMinLines = 3;
constexpr double kProseShare = 2.0 / 3.0;
constexpr double kProseFill = 0.9;

struct Cell {
  std::string text;
  float x0 = 0;
  float x1 = 0;
};

const std::string& column_text(const std::vector<std::string>& row, std::size_t column) {
  static const std::string kEmpty;
  return column < row.size() ? row[column] : kEmpty;
}

// A number as a table's cell holds it ("10.00", "-25%", "(1994)", "12pt"):
// half of its characters or more are digits.
bool is_number(std::string_view word) {
  std::size_t digits = 0, chars = 0;
  for (const text::CharAt& c : text::decode_chars(word)) {
    ++chars;
    if (text::is_ascii_digit(c.ch)) ++digits;
  }
  return digits > 0 && 2 * digits >= chars;
}

// The median of the gaps between neighbouring words of the lines that are
// narrower than `cell_gap` and hold none of the strips; nothing without one.
std::optional<float> word_space(std::span<const records::OcrWordBox> words,
                                const std::vector<Line>& lines,
                                const std::vector<std::pair<float, float>>& strips,
                                float cell_gap) {
  std::vector<float> gaps;
  for (const Line& line : lines)
    for (std::size_t k = 1; k < line.size(); ++k) {
      const float left = words[line[k - 1]].rect.x1, right = words[line[k]].rect.x0;
      if (!(right - left > 0 && right - left < cell_gap)) continue;  // false for NaN
      const bool at_strip = std::any_of(strips.begin(), strips.end(), [&](const auto& s) {
        return left <= s.first && s.second <= right;
      });
      if (!at_strip) gaps.push_back(right - left);
    }
  if (gaps.empty()) return std::nullopt;
  std::sort(gaps.begin(), gaps.end());
  return gaps[gaps.size() / 2];
}

// The white channels of the lines, left to right (see kChannelChars):
// `min_width` the narrowest, `reach` the distance of a close word and
// `cell_gap` the widest word space.
std::vector<std::pair<float, float>> white_channels(std::span<const records::OcrWordBox> words,
                                                    const std::vector<Line>& lines, float min_width,
                                                    float reach, float cell_gap) {
  std::vector<std::pair<float, float>> spans;
  for (const Line& line : lines)
    for (std::size_t i : line)
      if (words[i].rect.x0 <= words[i].rect.x1)  // false for NaN
        spans.emplace_back(words[i].rect.x0, words[i].rect.x1);
  std::sort(spans.begin(), spans.end());
  struct Strip {
    float left, right;
    std::size_t both_sides;    // lines with words on both sides
    std::size_t numbers_near;  // lines with words close by on both sides, a number among them
  };
  std::vector<Strip> strips;
  for (std::size_t k = 0; k < spans.size();) {
    float covered = spans[k].second;
    while (++k < spans.size() && spans[k].first <= covered)
      covered = std::max(covered, spans[k].second);
    if (k == spans.size() || spans[k].first - covered < min_width) continue;
    Strip strip{covered, spans[k].first, 0, 0};
    for (const Line& line : lines) {
      bool before = false, after = false, near_before = false, near_after = false, number = false;
      for (std::size_t i : line) {
        const records::NormRect& r = words[i].rect;
        const bool on_left = r.x1 <= strip.left, on_right = r.x0 >= strip.right;
        const bool close_left = on_left && strip.left - r.x1 <= reach;
        const bool close_right = on_right && r.x0 - strip.right <= reach;
        before = before || on_left;
        after = after || on_right;
        near_before = near_before || close_left;
        near_after = near_after || close_right;
        if ((close_left || close_right) && is_number(words[i].text)) number = true;
      }
      if (before && after) ++strip.both_sides;
      if (near_before && near_after && number) ++strip.numbers_near;
    }
    strips.push_back(strip);
  }
  const auto enough = [&](std::size_t held) {
    return held >= kChannelMinLines && 2 * held > lines.size();
  };
  std::vector<std::pair<float, float>> candidates;
  for (const Strip& s : strips)
    if (enough(s.both_sides)) candidates.emplace_back(s.left, s.right);
  const auto space = word_space(words, lines, candidates, cell_gap);
  std::vector<std::pair<float, float>> out;
  for (const Strip& s : strips) {
    const bool wide = space && enough(s.both_sides) && s.right - s.left >= kChannelSpaces * *space;
    if (wide || enough(s.numbers_near)) out.emplace_back(s.left, s.right);
  }
  return out;
}

// The words of the text that hold a letter: braces, dashes and numbers of
// a listing or a table are no words of prose.
std::size_t word_count(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    const auto space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    const auto chars = text::decode_chars(word);
    if (std::any_of(chars.begin(), chars.end(),
                    [](const text::CharAt& c) { return text::is_letter(c.ch); }))
      ++n;
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return n;
}

std::size_t first_word_chars(std::string_view text) {
  text = text::trim(text);
  return text::char_count(text.substr(0, text.find(' ')));
}

// Whether the column's texts, top to bottom, are the lines of a column of
// prose (see kProseFill): the lines of wrapped text.
bool column_is_prose(const Table& table, std::size_t column) {
  std::vector<std::string_view> lines;
  for (const auto& row : table)
    if (const std::string_view t = text::trim(column_text(row, column)); !t.empty())
      lines.push_back(t);
  if (lines.size() < kProseMinLines) return false;
  std::size_t widest = 0;
  for (std::string_view t : lines) widest = std::max(widest, text::char_count(t));
  std::size_t full = 0;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    if (word_count(lines[k]) < kProseWords) continue;
    const std::size_t with_next = text::char_count(lines[k]) + 1 + first_word_chars(lines[k + 1]);
    if (static_cast<double>(with_next) > kProseFill * static_cast<double>(widest)) ++full;
  }
  return full >= kProseMinLines &&
         static_cast<double>(full) >= kProseShare * static_cast<double>(lines.size() - 1);
}

// Whether every filled column, two at least, is a column of prose: text
// columns side by side, which read one after the other, not row by row.
bool columns_are_prose(const Table& table, std::size_t columns) {
  std::size_t prose = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    const bool filled = std::any_of(table.begin(), table.end(), [&](const auto& row) {
      return !text::trim(column_text(row, c)).empty();
    });
    if (!filled) continue;
    if (!column_is_prose(table, c)) return false;
    ++prose;
  }
  return prose >= 2;
}

}  // namespace

std::optional<Table> table_from_region(std::span<const records::OcrWordBox> words,
                                       std::span<const std::size_t> indices) {
  const float char_width = median_char_width(words, indices);
  const float cell_gap = kCellGapChars * char_width;
  const std::vector<Line> lines = group_words_into_lines(words, indices);
  if (lines.size() < 2) return std::nullopt;
  const auto channels =
      white_channels(words, lines, kChannelChars * char_width, cell_gap, cell_gap);
  const auto channel_between = [&](float left, float right) {
    return std::any_of(channels.begin(), channels.end(),
                       [&](const auto& c) { return left <= c.first && c.second <= right; });
  };

  std::vector<std::vector<Cell>> line_cells;
  for (const Line& line : lines) {
    std::vector<Cell> cells;
    for (std::size_t i : line) {
      const records::NormRect& r = words[i].rect;
      if (!cells.empty() && cell_gap > r.x0 - cells.back().x1 &&
          !channel_between(cells.back().x1, r.x0)) {
        cells.back().text.push_back(' ');
        cells.back().text.append(words[i].text);
        if (r.x1 > cells.back().x1) cells.back().x1 = r.x1;
      } else {
        cells.push_back({words[i].text, r.x0, r.x1});
      }
    }
    line_cells.push_back(std::move(cells));
  }

  std::size_t reference = 0;
  for (std::size_t l = 1; l < line_cells.size(); ++l)
    if (line_cells[l].size() > line_cells[reference].size()) reference = l;
  const std::vector<Cell>& ref = line_cells[reference];
  const std::size_t n = ref.size();
  if (n < 2) return std::nullopt;
  std::vector<float> boundaries;
  for (std::size_t i = 0; i + 1 < n; ++i) boundaries.push_back((ref[i].x1 + ref[i + 1].x0) / 2);

  // The columns of a table run down all its rows: a row with a cell across
  // a whole gap between two of the reference row's cells does not share
  // them. When as many rows as not have one, the gaps of the reference row
  // are those of a loosely set line of prose, or of words left out of it.
  std::size_t crossing_rows = 0;
  for (const std::vector<Cell>& cells : line_cells) {
    const bool crosses = std::any_of(cells.begin(), cells.end(), [&](const Cell& cell) {
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (cell.x0 < ref[i].x1 && ref[i + 1].x0 < cell.x1) return true;
      return false;
    });
    if (crosses) ++crossing_rows;
  }
  if (2 * crossing_rows >= line_cells.size()) return std::nullopt;

  Table table;
  for (const std::vector<Cell>& cells : line_cells) {
    std::vector<std::string> row(n);
    for (const Cell& cell : cells) {
      const float centre = (cell.x0 + cell.x1) / 2;
      const auto column = static_cast<std::size_t>(std::count_if(
          boundaries.begin(), boundaries.end(), [&](float b) { return b < centre; }));
      std::string& slot = row[std::min(column, n - 1)];
      if (!slot.empty()) slot.push_back(' ');
      slot.append(cell.text);
    }
    table.push_back(std::move(row));
  }

  if (!cells_read_as_table(table)) return std::nullopt;
  return table;
}

bool cells_read_as_table(const Table& table) {
  std::size_t filled_cells = 0;
  std::size_t filled_chars = 0;
  std::size_t multi_rows = 0;
  std::size_t columns = 0;
  for (const auto& row : table) {
    columns = std::max(columns, row.size());
    std::size_t filled = 0;
    for (const std::string& t : row) {
      if (t.empty()) continue;
      ++filled;
      filled_chars += text::char_count(t);
    }
    filled_cells += filled;
    if (filled >= 2) ++multi_rows;
  }
  if (filled_cells == 0) return false;
  if (2 * multi_rows < table.size()) return false;
  if (filled_chars / filled_cells > 28) return false;
  if (columns_are_prose(table, columns)) return false;
  if (columns == 2) {
    if (column_is_small_numbers(table, 1) && mean_column_chars(table, 0) > 20) return false;
    if (column_is_small_numbers(table, 0) && mean_column_chars(table, 1) > 20) return false;
  }
  return true;
}

std::string table_to_tsv(const Table& table) {
  std::string out;
  for (std::size_t r = 0; r < table.size(); ++r) {
    if (r > 0) out.push_back('\n');
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      if (c > 0) out.push_back('\t');
      for (char ch : table[r][c]) out.push_back(ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch);
    }
  }
  return out;
}

std::string table_to_html(const Table& table) {
  std::string out = "<table>";
  for (const auto& row : table) {
    out.append("<tr>");
    for (const std::string& cell : row) {
      out.append("<td>");
      for (char ch : cell) {
        switch (ch) {
          case '"': out.append("&quot;"); break;
          case '&': out.append("&amp;"); break;
          case '<': out.append("&lt;"); break;
          case '>': out.append("&gt;"); break;
          default: out.push_back(ch);
        }
      }
      out.append("</td>");
    }
    out.append("</tr>");
  }
  out.append("</table>");
  return out;
}

bool column_is_small_numbers(const Table& table, std::size_t column) {
  return std::all_of(table.begin(), table.end(), [&](const std::vector<std::string>& row) {
    const std::string_view t = text::trim(column_text(row, column));
    return t.empty() || (t.size() <= 3 && std::all_of(t.begin(), t.end(), [](char c) {
                           return c >= '0' && c <= '9';
                         }));
  });
}

std::size_t mean_column_chars(const Table& table, std::size_t column) {
  if (table.empty()) return 0;
  std::size_t total = 0;
  for (const auto& row : table) total += text::char_count(column_text(row, column));
  return total / table.size();
}

}  // namespace marl_core::layout
