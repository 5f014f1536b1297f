/*
 * Builds the chips shown for a parsed query and carries out the text edits behind them. Each chip
 * keeps the byte span the parser gave it, and remove_query_span takes such a span to cut the words
 * from the same text. The example and value filter functions work the other way, writing query
 * syntax for the parser to read. Bad input comes back as a message or as unchanged text.
 */
#include "query/chips.h"

#include <algorithm>

#include "text/unicode.h"
#include "units/units.h"

namespace marl_core::query {
namespace {

using text::decode_at;
using text::trim;
using text::trim_end;
using text::trim_start;

// Walks whole characters from the start until it meets or passes the offset. In "café" the é
// begins at 3 and the text ends at 5, so offset 4 is refused.
bool on_char_boundary(std::string_view text, std::size_t offset) {
  if (offset == text.size()) return true;
  for (std::size_t pos = 0, len = 1; pos < text.size(); pos += len) {
    if (pos == offset) return true;
    if (pos > offset) return false;
    decode_at(text, pos, len);
  }
  return false;
}

std::string unknown_unit_message(std::string_view unit) {
  std::string out = "Unknown unit \u201C";
  out.append(unit);
  out.append("\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C");
  return out;
}

constexpr std::string_view kEnterNumbers = "Enter numbers, like 3.3 and 5";

}  // namespace

std::vector<QueryTermChip> build_query_chips(const ParsedQuery& parsed) {
  std::vector<QueryTermChip> chips;
  for (const QueryPhrase& p : parsed.phrases) {
    chips.push_back({"\u201C" + p.text + "\u201D", "Phrase", p.start, p.end, false});
  }
  for (const QueryToken& e : parsed.exclusions) {
    chips.push_back({e.text, "Without", e.start, e.end, false});
  }
  for (const ValueRange& r : parsed.ranges) {
    chips.push_back({r.text, r.label, r.start, r.end, false});
  }
  for (const QueryHint& h : parsed.hints) {
    chips.push_back({h.message, std::string_view(), h.start, h.end, true});
  }
  // A stable sort keeps the order of insertion for equal starts: phrases, exclusions, ranges, then
  // hints.
  std::stable_sort(chips.begin(), chips.end(), [](const QueryTermChip& a, const QueryTermChip& b) {
    return a.start < b.start;
  });
  return chips;
}

std::expected<std::string, QueryEditError> remove_query_span(std::string_view text,
                                                             std::size_t start, std::size_t end) {
  // Both tests together also bound start by the text size, so the substr calls below cannot throw.
  if (start > end || end > text.size()) {
    return std::unexpected(QueryEditError{"The span to remove lies outside the query text."});
  }
  if (!on_char_boundary(text, start) || !on_char_boundary(text, end)) {
    return std::unexpected(
        QueryEditError{"The span to remove does not fall on character boundaries."});
  }
  // Only the whitespace touching the cut is trimmed: "usb  -noise   charger" without bytes 5 to 11
  // becomes "usb charger". An empty span is treated the same way, so "abc" cut at 1 becomes "a
  // bc".
  const std::string_view before = trim_end(text.substr(0, start));
  const std::string_view after = trim_start(text.substr(end));
  std::string out(before);
  if (!before.empty() && !after.empty()) out.push_back(' ');
  out.append(after);
  return out;
}

QueryEdit apply_example_chip(std::string_view text, std::string_view example_id) {
  struct Example {
    std::string_view id;
    std::string_view inserted;
    std::size_t selection_start;  // relative to the inserted text
    std::size_t selection_end;
  };
  static constexpr Example kExamples[] = {
      {"vs", " vs ", 0, 0},        {"range", "3.3..5V", 0, 7}, {"chart", " graph", 0, 0},
      {"atmost", "<= 50mA", 3, 7}, {"phrase", "\"\"", 1, 1},   {"exclude", "-", 1, 1},
  };
  for (const Example& e : kExamples) {
    if (e.id != example_id) continue;
    const std::string_view base = trim_end(text);
    std::string out(base);
    if (!base.empty()) out.push_back(' ');
    // Measured after the separating space, since the table's offsets count from the inserted text:
    // "resistor" gives 9, and "range" then selects 9 to 16.
    const std::size_t at = out.size();
    out.append(e.inserted);
    return QueryEdit{std::move(out), at + e.selection_start, at + e.selection_end};
  }
  return QueryEdit{std::string(text), text.size(), text.size()};
}

std::expected<std::string, ValueFilterMessage> validate_value_filter(std::string_view minimum,
                                                                     std::string_view maximum,
                                                                     std::string_view unit) {
  const std::string_view lo = trim(minimum);
  const std::string_view hi = trim(maximum);
  const std::string_view u = trim(unit);
  // The unit is checked before the numbers, so a form with several gaps reports the unit first.
  if (u.empty()) {
    return std::unexpected(
        ValueFilterMessage{"Add a unit, like V, mA, k\u03A9, MHz, \u00B5F or \u00B0C"});
  }
  if (!units::is_known_unit(u)) return std::unexpected(ValueFilterMessage{unknown_unit_message(u)});
  if (lo.empty()) {
    if (hi.empty()) {
      return std::unexpected(ValueFilterMessage{"Enter a minimum, a maximum, or both"});
    }
    if (is_plain_number(hi)) return "<=" + std::string(hi) + std::string(u);
    return std::unexpected(ValueFilterMessage{std::string(kEnterNumbers)});
  }
  if (!is_plain_number(lo)) return std::unexpected(ValueFilterMessage{std::string(kEnterNumbers)});
  if (hi.empty()) return ">=" + std::string(lo) + std::string(u);
  // The bounds are joined as typed, without being compared: 9 and 2 give "9..2V".
  if (is_plain_number(hi)) return std::string(lo) + ".." + std::string(hi) + std::string(u);
  return std::unexpected(ValueFilterMessage{std::string(kEnterNumbers)});
}

}  // namespace marl_core::query
