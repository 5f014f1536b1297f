#pragma once

// Tables rebuilt from the word boxes of an area the user drew: lines of words,
// cells split at gaps wider than one and a half characters or at white
// channels down the rows (wider than the cells' word spaces, or beside
// columns of numbers), columns from the row with the most cells,
// and a few tests that turn away prose (rows whose cells run across those
// columns, or columns of wrapped lines side by side), contents lists and
// numbered lists.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/records.h"

namespace marl_core::layout {

// Rows of column texts; every row has the same number of columns.
using Table = std::vector<std::vector<std::string>>;

// The table the listed words form, or nothing when they do not look like one.
std::optional<Table> table_from_region(std::span<const records::OcrWordBox> words,
                                       std::span<const std::size_t> indices);

// Whether rows of cell texts read as a table rather than as prose, a list
// of contents or a numbered list: some text, two filled cells in half of
// the rows at least, cells of at most 28 characters on average, columns
// that are not all columns of prose (lines of several words that fill the
// column, as wrapped text does), and not two columns of which one holds
// small numbers beside long texts. An area's
// rebuilt table and the runs of split lines of a page's stored text are
// both held to it.
bool cells_read_as_table(const Table& table);

// Tab-separated text: tabs and line breaks inside cells become spaces.
std::string table_to_tsv(const Table& table);

// An HTML table with the cell texts escaped.
std::string table_to_html(const Table& table);

// Every row's text in the column, trimmed, is empty or one to three ASCII digits.
bool column_is_small_numbers(const Table& table, std::size_t column);

// Characters of the column over all rows divided by the row count (0 for none).
std::size_t mean_column_chars(const Table& table, std::size_t column);

}  // namespace marl_core::layout
