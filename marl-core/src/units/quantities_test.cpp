/*
 * Pins the results of the quantity scanner, its range and multiplier steps and the tagger with
 * tables of input text and expected output. The scanner tables go through one helper, which
 * compares base-unit bounds, kind, covered text and the text of each number span; the remaining
 * tests loop over their own rows. The inner steps take decoded characters, so their expected
 * positions are character indexes, whereas scanner offsets are bytes. No state is shared, so rows
 * can be added or moved freely.
 */
#include "units/quantities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::units {
namespace {

using Q = QuantityKind;

// Expected result, with bounds in base units: "5 to 10 mA" has lo 0.005 and hi 0.01, not 5 and 10.
// The text members hold slices instead of offsets, so a row stays readable when the input has
// multi-byte characters.
struct Found {
  double lo;
  double hi;
  Q quantity;
  std::string text;                 // text.substr(start, end - start)
  std::vector<std::string> pieces;  // the text of each span
};

struct ScanCase {
  std::string text;
  std::vector<Found> found;
};

// The ASSERT checks return from this helper alone, so a failing row does not stop the rows after
// it. The trace adds the input text to each failure message, which is what identifies the row.
void expect_scan(const ScanCase& c) {
  SCOPED_TRACE(c.text);
  const std::vector<Quantity> got = scan_quantities(c.text);
  // Must come before the loop, which indexes both lists with the same i.
  ASSERT_EQ(got.size(), c.found.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Quantity& q = got[i];
    const Found& want = c.found[i];
    // Order and bounds are checked before slicing: a start beyond the text makes substr throw, and
    // an end before the start would wrap the unsigned length.
    ASSERT_LE(q.start, q.end);
    ASSERT_LE(q.end, c.text.size());
    // Compares within a few units in the last place, because scaled values such as 5 / 1000 or 12
    // / 24 come from floating-point arithmetic.
    EXPECT_DOUBLE_EQ(q.lo, want.lo);
    EXPECT_DOUBLE_EQ(q.hi, want.hi);
    EXPECT_EQ(q.quantity, want.quantity);
    EXPECT_EQ(c.text.substr(q.start, q.end - q.start), want.text);
    std::vector<std::string> pieces;
    for (const text::ByteSpan& s : q.spans) {
      ASSERT_LE(s.start, s.end);
      ASSERT_LE(s.end, c.text.size());
      pieces.push_back(c.text.substr(s.start, s.end - s.start));
    }
    EXPECT_EQ(pieces, want.pieces);
  }
}

// Expected numbers are in the base unit of the kind. Durations count in days, so "5mo" is 5 × 30 =
// 150 and "12 hours" is 0.5; "50 bps" is 0.5 percent. A comma before three digits groups thousands
// ("1,000 mA" is 1 A), while "1,5 V" is 1.5.
TEST(ScanQuantities, ReadsSingleValuesWithTheirUnits) {
  const std::vector<ScanCase> cases = {
      {"5V", {{5, 5, Q::Voltage, "5V", {"5V"}}}},
      {"5 V", {{5, 5, Q::Voltage, "5 V", {"5 V"}}}},
      {"5v", {{5, 5, Q::Voltage, "5v", {"5v"}}}},
      {"5mA", {{0.005, 0.005, Q::Current, "5mA", {"5mA"}}}},
      {"5 mA", {{0.005, 0.005, Q::Current, "5 mA", {"5 mA"}}}},
      {"5 kHz", {{5000, 5000, Q::Frequency, "5 kHz", {"5 kHz"}}}},
      {"5\u00B0C", {{5, 5, Q::Temperature, "5\u00B0C", {"5\u00B0C"}}}},
      {"5 \u00B0C", {{5, 5, Q::Temperature, "5 \u00B0C", {"5 \u00B0C"}}}},
      {"25 \u00B0 C", {{25, 25, Q::Temperature, "25 \u00B0 C", {"25 \u00B0 C"}}}},
      {"5%", {{5, 5, Q::Percent, "5%", {"5%"}}}},
      {"5 ms", {{0.005, 0.005, Q::Time, "5 ms", {"5 ms"}}}},
      {"5 ns", {{5e-9, 5e-9, Q::Time, "5 ns", {"5 ns"}}}},
      {"5 days", {{5, 5, Q::Duration, "5 days", {"5 days"}}}},
      {"5mo", {{150, 150, Q::Duration, "5mo", {"5mo"}}}},
      {"12 hours", {{0.5, 0.5, Q::Duration, "12 hours", {"12 hours"}}}},
      {"50 bps", {{0.5, 0.5, Q::Percent, "50 bps", {"50 bps"}}}},
      {"4.7 k\u2126", {{4700, 4700, Q::Resistance, "4.7 k\u2126", {"4.7 k\u2126"}}}},
      {"10 \u00B5F", {{1e-5, 1e-5, Q::Capacitance, "10 \u00B5F", {"10 \u00B5F"}}}},
      {"1,000 mA", {{1, 1, Q::Current, "1,000 mA", {"1,000 mA"}}}},
      {"1,5 V", {{1.5, 1.5, Q::Voltage, "1,5 V", {"1,5 V"}}}},
      {"at 3.3V max", {{3.3, 3.3, Q::Voltage, "3.3V", {"3.3V"}}}},
      {"-40 \u00B0C", {{-40, -40, Q::Temperature, "-40 \u00B0C", {"-40 \u00B0C"}}}},
      {"100 USD", {{100, 100, Q::Usd, "100 USD", {"100 USD"}}}},
      {"5 M$", {{5e6, 5e6, Q::Usd, "5 M$", {"5 M$"}}}},
  };
  for (const ScanCase& c : cases) expect_scan(c);
}

// Near misses that must yield nothing. Spacing and case matter: "5v" is a voltage in the table
// above, but "5 v" is refused here, and plain seconds are refused in each spelling listed although
// "5 ms" is read. "3.3 to 5" has no unit to give the range a kind.
TEST(ScanQuantities, RejectsWhatIsNoQuantity) {
  const std::vector<std::string> texts = {
      "",
      "V5",
      "x3.3 V",
      "1.000,5 V",
      "5 v",
      "5 s",
      "5s",
      "5 sec",
      "5 m V",
      "5 BV",
      "5m$",
      "3.3 to 5",
      "3to5V",
      "5 Hzx",
      "5 percentage",
      "see figure 3 in V",
      "no numbers here",
  };
  for (const std::string& t : texts) {
    EXPECT_TRUE(scan_quantities(t).empty()) << t;
  }
}

// Bounds come out sorted while the pieces keep text order, so "10 - 5 V" gives 5 to 10 with pieces
// "10" and "5 V". After a currency sign a dash with a smaller number is no range: "$10 - 5" is
// just 10, yet "$10 to $5" still gives 5 to 10. A trailing unit or multiplier reaches back, so "$5
// to 10 million" starts at 5e6. The second piece of "$5 to $10" leaves out its sign.
TEST(ScanQuantities, ReadsRangesListsAndMoney) {
  const std::vector<ScanCase> cases = {
      {"3.3 to 5 V", {{3.3, 5, Q::Voltage, "3.3 to 5 V", {"3.3", "5 V"}}}},
      {"3.3\u20135.5 V", {{3.3, 5.5, Q::Voltage, "3.3\u20135.5 V", {"3.3", "5.5 V"}}}},
      {"5 to 10 mA", {{0.005, 0.01, Q::Current, "5 to 10 mA", {"5", "10 mA"}}}},
      {"0.1 V to 5 V", {{0.1, 5, Q::Voltage, "0.1 V to 5 V", {"0.1 V", "5 V"}}}},
      {"1..2 kHz", {{1000, 2000, Q::Frequency, "1..2 kHz", {"1", "2 kHz"}}}},
      {"1...2 kHz", {{1000, 2000, Q::Frequency, "1...2 kHz", {"1", "2 kHz"}}}},
      {"5~10 V", {{5, 10, Q::Voltage, "5~10 V", {"5", "10 V"}}}},
      {"10 - 5 V", {{5, 10, Q::Voltage, "10 - 5 V", {"10", "5 V"}}}},
      {"3.3 V \u2013 5", {{3.3, 3.3, Q::Voltage, "3.3 V", {"3.3 V"}}}},
      {"5 V to 10 mA",
       {{5, 5, Q::Voltage, "5 V", {"5 V"}}, {0.01, 0.01, Q::Current, "10 mA", {"10 mA"}}}},
      {"1.8 3.3 5.5 V", {{1.8, 5.5, Q::Voltage, "1.8 3.3 5.5 V", {"1.8", "3.3", "5.5 V"}}}},
      {"2.7 3.6 V", {{2.7, 3.6, Q::Voltage, "2.7 3.6 V", {"2.7", "3.6 V"}}}},
      {"\u00B15 V", {{-5, 5, Q::Voltage, "\u00B15 V", {"5 V"}}}},
      {"\u00B1 2 %", {{-2, 2, Q::Percent, "\u00B1 2 %", {"2 %"}}}},
      {"$10 - 5", {{10, 10, Q::Usd, "$10", {"$10"}}}},
      {"$5 - 10", {{5, 10, Q::Usd, "$5 - 10", {"$5", "10"}}}},
      {"$5 to $10", {{5, 10, Q::Usd, "$5 to $10", {"$5", "10"}}}},
      {"$5 to 10 million", {{5e6, 1e7, Q::Usd, "$5 to 10 million", {"$5", "10 million"}}}},
      {"$5bn", {{5e9, 5e9, Q::Usd, "$5bn", {"$5bn"}}}},
      {"$ 5 Million", {{5e6, 5e6, Q::Usd, "$ 5 Million", {"$ 5 Million"}}}},
      {"\u20AC3.5M", {{3.5e6, 3.5e6, Q::Eur, "\u20AC3.5M", {"\u20AC3.5M"}}}},
      {"\u00A3200k", {{2e5, 2e5, Q::Gbp, "\u00A3200k", {"\u00A3200k"}}}},
      {"\u00A51,000", {{1000, 1000, Q::Jpy, "\u00A51,000", {"\u00A51,000"}}}},
      {"$10 to $5", {{5, 10, Q::Usd, "$10 to $5", {"$10", "5"}}}},
  };
  for (const ScanCase& c : cases) expect_scan(c);
}

TEST(ScanQuantities, DropsValuesThatOverflow) {
  // 400 nines lie far above the largest double, about 1.8e308, so the value cannot be finite.
  const std::string huge = std::string(400, '9');
  EXPECT_TRUE(scan_quantities(huge + " V").empty());
  EXPECT_TRUE(scan_quantities("$" + huge).empty());
  // A later quantity is still found.
  const auto after = scan_quantities(huge + " V and 5 A");
  // Stops the test before after[0] is read from an empty list.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].quantity, Q::Current);
}

// The word "to" needs a space on both sides, the one before it being reported through had_space:
// "to 5" passes with true and fails with false, and "to5" fails. Punctuation separators pass
// without spaces, but a single "." does not. The result is the index just past the separator, so
// "..." gives 3.
TEST(InnerSteps, RangeSeparators) {
  struct Case {
    std::string text;
    bool had_space;
    std::optional<std::size_t> next;
  };
  const std::vector<Case> cases = {
      {"..", false, 2},
      {"...", false, 3},
      {".", false, std::nullopt},
      {"-", false, 1},
      {"\u2013", false, 1},
      {"\u2014", false, 1},
      {"\u2026", false, 1},
      {"~", false, 1},
      {"to 5", true, 2},
      {"To 5", true, 2},
      {"TO 5", true, 2},
      {"to 5", false, std::nullopt},
      {"to5", true, std::nullopt},
      {"to", true, std::nullopt},
      {"x", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(range_separator_at(text::decode_chars(c.text), 0, c.had_space), c.next) << c.text;
  }
}

// The end index counts a leading space: " thousand" ends at 1 + 8 = 9. A longer word must not
// match by its beginning, hence the refusals of "kg" and " millions".
TEST(InnerSteps, NumberWordMultipliers) {
  struct Case {
    std::string text;
    std::optional<int> power;
    std::size_t next = 0;
  };
  const std::vector<Case> cases = {
      {"bn", 9, 2},         {"B", 9, 1},
      {"k", 3, 1},          {"M,", 6, 1},
      {" thousand", 3, 9},  {"Million", 6, 7},
      {" billion.", 9, 8},  {" BN", 9, 3},
      {"kg", std::nullopt}, {" millions", std::nullopt},
      {"x", std::nullopt},  {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto m = number_word_multiplier(text::decode_chars(c.text), 0);
    ASSERT_EQ(m.has_value(), c.power.has_value());
    // Rows without a multiplier end here; their default next of 0 is not compared.
    if (!m) continue;
    EXPECT_EQ(m->power, *c.power);
    EXPECT_EQ(m->next, c.next);
  }
}

// One unit may add several words, as "5 %" gives both percent and percentage. A bracket counts
// when it holds just a unit, with inner spaces allowed; "(see figure 3 in V)" and the unclosed
// "(mA" give nothing.
TEST(QuantityTags, NamesTheDimensionsFound) {
  using V = std::vector<std::string_view>;
  const std::vector<std::pair<std::string, V>> cases = {
      {"Output from 0.1 V to 5 V; Current (mA)", V{"voltage", "current"}},
      {"(mA)", V{"current"}},
      {"[V]", V{"voltage"}},
      {"Frequency [ kHz ]", V{"frequency"}},
      {"(see figure 3 in V)", V{}},
      {"Impedance (\u2126) and price ($)", V{"resistance", "impedance", "price", "cost"}},
      {"over 5 days, 3 ms", V{"time", "duration"}},
      {"5 %", V{"percent", "percentage"}},
      {"(V) (A) [F]", V{"voltage", "current", "capacitance"}},
      {"(mA", V{}},
      {"no values", V{}},
      {"", V{}},
  };
  for (const auto& [text, tags] : cases) EXPECT_EQ(quantity_tags_for_text(text), tags) << text;
}

}  // namespace
}  // namespace marl_core::units
