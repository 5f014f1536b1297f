#pragma once

// What the search box shows under the query (one chip per phrase, exclusion,
// value condition and hint) and the edits behind it: removing a chip's words,
// inserting example syntax, and turning the value filter form into query text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "query/parse.h"

namespace marl_core::query {

struct QueryTermChip {
  std::string text;
  std::string_view label;  // "Phrase", "Without", a value label, or empty for a hint
  std::size_t start = 0;
  std::size_t end = 0;
  bool is_hint = false;
  friend bool operator==(const QueryTermChip&, const QueryTermChip&) = default;
};

// Chips in the order of their positions in the query (stable for equal starts).
std::vector<QueryTermChip> build_query_chips(const ParsedQuery& parsed);

struct QueryEditError {
  std::string message;
};

// Cuts [start, end) out of the query and leaves one space between the text on
// both sides (none at either end). Offsets past the text, reversed, or inside a
// character are refused.
std::expected<std::string, QueryEditError> remove_query_span(std::string_view text,
                                                             std::size_t start, std::size_t end);

struct QueryEdit {
  std::string text;
  std::size_t selection_start = 0;  // equal offsets: a caret
  std::size_t selection_end = 0;
  friend bool operator==(const QueryEdit&, const QueryEdit&) = default;
};

// Appends the syntax of an example chip ("vs", "range", "chart", "atmost",
// "phrase", "exclude"); an unknown identifier leaves the text as it is with
// the caret at its end.
QueryEdit apply_example_chip(std::string_view text, std::string_view example_id);

struct ValueFilterMessage {
  std::string message;  // shown to the user; the form keeps its entries
};

// The query text of the value filter form (3.3..5V, <=50mA, >=3.3V) or the
// message that says what is missing.
std::expected<std::string, ValueFilterMessage> validate_value_filter(std::string_view minimum,
                                                                     std::string_view maximum,
                                                                     std::string_view unit);

}  // namespace marl_core::query
