#pragma once

// The query language: plain words, "quoted phrases", -exclusions, value
// conditions (3.3..5V, 3.3 to 5 V, < 50mA, >= 10 kHz) and hints about value
// syntax that could not be used. `parse_query` never fails; every text, the
// empty one included, gives a ParsedQuery.
//
// All positions are byte offsets into the query text exactly as typed (start
// inclusive, end exclusive) and always lie on character boundaries. Texts of
// words and phrases are NFKC-normalised (full-width digits become ASCII, the
// micro sign becomes Greek mu, the ohm sign Greek capital omega); case is kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "units/units.h"

namespace marl_core::query {

using units::QuantityKind;

struct QueryToken {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const QueryToken&, const QueryToken&) = default;
};

struct QueryPhrase {
  std::string text;       // body, white space collapsed to single spaces
  std::size_t start = 0;  // the opening quote
  std::size_t end = 0;    // after the closing quote, or the text's length
  bool closed = false;
  friend bool operator==(const QueryPhrase&, const QueryPhrase&) = default;
};

enum class ValueRangeKind : std::uint8_t {
  Range = 0,
  Below = 1,
  AtMost = 2,
  Above = 3,
  AtLeast = 4,
};

struct ValueRange {
  ValueRangeKind kind = ValueRangeKind::Range;
  double value = 0.0;  // Range: lower bound; comparisons: the bound (base unit)
  double upper = 0.0;  // Range only: upper bound
  QuantityKind quantity = QuantityKind::Voltage;
  std::string text;        // "50 mA", "3.3 – 5 V"
  std::string_view label;  // "Range", "Below", "At most", "Above", "At least"
  std::size_t start = 0;
  std::size_t end = 0;
};

struct QueryHint {
  std::string message;
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const QueryHint&, const QueryHint&) = default;
};

struct ParsedQuery {
  std::vector<QueryToken> terms;
  std::vector<QueryPhrase> phrases;
  std::vector<QueryToken> exclusions;  // text without the "-", span with it
  std::vector<ValueRange> ranges;
  std::vector<QueryHint> hints;
};

ParsedQuery parse_query(std::string_view text);

// How many times parse_query has run on the calling thread (tests count the
// parses of one search with it).
std::uint64_t parse_query_calls();

// ASCII: optional "+" or "-", digits, optionally "." or "," and digits.
bool is_plain_number(std::string_view text);

// A plain number, or a number with a known unit.
struct QuantityToken {
  bool has_unit = false;
  std::string text;         // plain: as given; with unit: the display text ("50 mA")
  std::string number_text;  // with unit: display text before its first space ("50")
  std::string unit_text;    // with unit: display text after it ("mA")
  double value = 0.0;       // with unit: base units
  QuantityKind quantity = QuantityKind::Voltage;
};
std::optional<QuantityToken> parse_quantity_token(std::string_view text);

// A range condition (kind Range) from the texts of its two ends, or nothing.
std::optional<ValueRange> parse_range_pair(std::string_view left, std::string_view right);

// The text NFKC-normalised, cut at white space, each piece tokenized; pieces
// without tokens are left out.
std::vector<std::vector<std::string>> split_query_words(std::string_view text);

// Unicode NFKC of a text (ASCII comes back as it is).
std::string normalize_nfkc(std::string_view text);

// Hint messages.
inline constexpr std::string_view kHintAddUnit = "Add a unit, like < 50mA";

}  // namespace marl_core::query
