#include "layout/table.h"

#include <algorithm>

#include "layout/word_text.h"
#include "text/unicode.h"

namespace marl_core::layout {

namespace {

// Two words of a line belong to one cell unless the gap between them is
// wider than this many characters (median_char_width): word spaces are
// under one character, even stretched in a justified line or set in a
// typewriter font; columns lie an em (two characters) or more apart.
constexpr float kCellGapChars = 1.5f;

struct Cell {
  std::string text;
  float x0 = 0;
  float x1 = 0;
};

const std::string& column_text(const std::vector<std::string>& row, std::size_t column) {
  static const std::string kEmpty;
  return column < row.size() ? row[column] : kEmpty;
}

}  // namespace

std::optional<Table> table_from_region(std::span<const records::OcrWordBox> words,
                                       std::span<const std::size_t> indices) {
  const float cell_gap = kCellGapChars * median_char_width(words, indices);
  const std::vector<Line> lines = group_words_into_lines(words, indices);
  if (lines.size() < 2) return std::nullopt;

  std::vector<std::vector<Cell>> line_cells;
  for (const Line& line : lines) {
    std::vector<Cell> cells;
    for (std::size_t i : line) {
      const records::NormRect& r = words[i].rect;
      if (!cells.empty() && cell_gap > r.x0 - cells.back().x1) {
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

  std::size_t filled_cells = 0;
  std::size_t filled_chars = 0;
  std::size_t multi_rows = 0;
  for (const auto& row : table) {
    std::size_t filled = 0;
    for (const std::string& t : row) {
      if (t.empty()) continue;
      ++filled;
      filled_chars += text::char_count(t);
    }
    filled_cells += filled;
    if (filled >= 2) ++multi_rows;
  }
  if (filled_cells == 0) return std::nullopt;
  if (2 * multi_rows < table.size()) return std::nullopt;
  if (filled_chars / filled_cells > 28) return std::nullopt;
  if (n == 2) {
    if (column_is_small_numbers(table, 1) && mean_column_chars(table, 0) > 20) return std::nullopt;
    if (column_is_small_numbers(table, 0) && mean_column_chars(table, 1) > 20) return std::nullopt;
  }
  return table;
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
