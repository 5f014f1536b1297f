#pragma once

// Values with units as they are written in page text: "3.3–5.5 V",
// "5 to 10 mA", "1.8 3.3 5.5 V", "±5 V", "$5 to 10 million". Used to test a
// page against the value conditions of a query and to tag figure text with
// the dimension words of the units it mentions. All functions are pure.

#include <optional>
#include <string_view>
#include <vector>

#include "text/unicode.h"
#include "units/units.h"

namespace marl_core::units {

// One value or range found in a text. Offsets are bytes into the scanned text.
struct Quantity {
  std::vector<text::ByteSpan> spans;  // one per number, ending after its unit when one follows
  double lo = 0.0;              // base unit
  double hi = 0.0;
  std::size_t start = 0;  // currency symbol, ± sign or first number
  std::size_t end = 0;    // after the last unit, multiplier word or number
  QuantityKind quantity = QuantityKind::Voltage;
};

// Every finite quantity of the text, in text order.
std::vector<Quantity> scan_quantities(std::string_view text);

// Distinct dimension words ("voltage", "current", ...) of the quantities in
// the text and of short unit labels in brackets such as "(mA)", in order of
// first appearance. Static strings.
std::vector<std::string_view> quantity_tags_for_text(std::string_view text);

// ---- Inner steps, exposed for testing; all work on character indexes. ----

struct WordMultiplier {
  int power = 0;
  std::size_t next = 0;
};
std::optional<WordMultiplier> number_word_multiplier(const std::vector<text::CharAt>& chars,
                                                     std::size_t index);

// Character index after a range separator at `index`, or nothing.
std::optional<std::size_t> range_separator_at(const std::vector<text::CharAt>& chars,
                                              std::size_t index, bool had_space);

}  // namespace marl_core::units
