/*
 * Runs tables of query texts through the parser and its helper functions and compares the results
 * with expected records. The two ParseQuery tests share one checker, which parses a text once and
 * compares terms, phrases, exclusions, hints and value ranges. The remaining tests call the
 * number, quantity, range-pair and word-splitting functions directly. Expected positions are UTF-8
 * byte offsets, so a row with non-ASCII characters must count their encoded length.
 */
#include "query/parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::query {

// Readable failure output for the parsed records.
void PrintTo(const QueryToken& t, std::ostream* os) {
  *os << "{" << t.text << " " << t.start << ".." << t.end << "}";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to sit in the
// record types' own namespace; from the unnamed namespace below they would not be found and a
// failure would print raw bytes.
void PrintTo(const QueryPhrase& p, std::ostream* os) {
  *os << "{" << p.text << " " << p.start << ".." << p.end << (p.closed ? " closed" : " open")
      << "}";
}
void PrintTo(const QueryHint& h, std::ostream* os) {
  *os << "{" << h.message << " " << h.start << ".." << h.end << "}";
}

namespace {

using Q = units::QuantityKind;
using K = ValueRangeKind;

// Expected form of a ValueRange, which has no operator== and so is compared field by field. Rows
// fill it by position, so reordering fields would silently change their meaning. Comparison rows
// write 0 for upper, which is not checked for them.
struct Range {
  K kind;
  double value;
  double upper;
  Q quantity;
  std::string text;
  std::string label;
  std::size_t start;
  std::size_t end;
};

// The defaults let a row stop after its last non-empty list. An omitted list is still compared, as
// empty, so a row holding just a query such as "-" demands that the parser yields nothing at all.
struct ParseCase {
  std::string query;
  std::vector<QueryToken> terms = {};
  std::vector<QueryPhrase> phrases = {};
  std::vector<QueryToken> exclusions = {};
  std::vector<Range> ranges = {};
  std::vector<QueryHint> hints = {};
};

// Full hint text with its curly quotes and dash, compared byte for byte, so a change of wording in
// the parser has to be made here too.
const std::string kUnknownXyz =
    "Unknown unit \u201Cxyz\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C";

void expect_parse(const ParseCase& c) {
  SCOPED_TRACE("query: " + c.query);
  const ParsedQuery p = parse_query(c.query);
  EXPECT_EQ(p.terms, c.terms);
  EXPECT_EQ(p.phrases, c.phrases);
  EXPECT_EQ(p.exclusions, c.exclusions);
  EXPECT_EQ(p.hints, c.hints);
  // Fatal, because the loop below indexes p.ranges by the expected count. It leaves just this
  // helper, so the calling test goes on with its next row.
  ASSERT_EQ(p.ranges.size(), c.ranges.size());
  for (std::size_t i = 0; i < c.ranges.size(); ++i) {
    const ValueRange& got = p.ranges[i];
    const Range& want = c.ranges[i];
    EXPECT_EQ(got.kind, want.kind);
    // Scaling by a unit prefix can round, as in 50 mA to 0.05, so bounds are compared within a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(got.value, want.value);
    if (want.kind == K::Range) {
      EXPECT_DOUBLE_EQ(got.upper, want.upper);
    }
    EXPECT_EQ(got.quantity, want.quantity);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.end, want.end);
  }
}

TEST(ParseQuery, WordsPhrasesAndExclusions) {
  // Spans cover the typed bytes, not the normalised text: two full-width characters of three bytes
  // each give "3V" at 0..6, and curly quotes around "low noise" make 3 + 9 + 3 = 15 bytes. Several
  // rows pin what stays a word: "-5V" is no exclusion, "5 s" is not joined, and "5V to 10A" mixes
  // quantities and so forms no range.
  const std::vector<ParseCase> cases = {
      {""},
      {" \t\u3000 "},
      {"-"},
      {"<"},
      {"usb charger", {{"usb", 0, 3}, {"charger", 4, 11}}},
      {"\"power supply\" -noise", {}, {{"power supply", 0, 14, true}}, {{"noise", 15, 21}}},
      {"\u201Clow noise\u201D amplifier", {{"amplifier", 16, 25}}, {{"low noise", 0, 15, true}}},
      {"\"open phrase", {}, {{"open phrase", 0, 12, false}}},
      {"foo\"bar baz\"", {{"foo\"bar", 0, 7}, {"baz\"", 8, 12}}},
      {"\"\""},
      {"\" !! \" word", {{"word", 7, 11}}},
      {"\"a\"\"b\"", {}, {{"a", 0, 3, true}, {"b", 3, 6, true}}},
      {"\u201Ca\"", {}, {{"a", 0, 5, true}}},
      {"\"a\u201D", {}, {{"a", 0, 5, true}}},
      {"\u201Da b", {{"\u201Da", 0, 4}, {"b", 5, 6}}},
      {"\"  many   spaces  \"", {}, {{"many spaces", 0, 19, true}}},
      {"-5V", {{"-5V", 0, 3}}},
      {"x-ray -x-ray", {{"x-ray", 0, 5}}, {}, {{"x-ray", 6, 12}}},
      {"-!!", {}},
      {"5 s", {{"5", 0, 1}, {"s", 2, 3}}},
      {"5 a", {{"5", 0, 1}, {"a", 2, 3}}},
      {"5 m", {{"5", 0, 1}, {"m", 2, 3}}},
      {"2020-2021", {{"2020-2021", 0, 9}}},
      {"5V to 10A", {{"5V", 0, 2}, {"to", 3, 5}, {"10A", 6, 9}}},
      {"5V to 10", {{"5V", 0, 2}, {"to", 3, 5}, {"10", 6, 8}}},
      {"3.3 .. 5V", {{"3.3", 0, 3}, {"5V", 7, 9}}},
      {"5 \"x\" V", {{"5", 0, 1}, {"V", 6, 7}}, {{"x", 2, 5, true}}},
      {"\uFF13\uFF36", {{"3V", 0, 6}}},
      {"10\u00B5F", {{"10\u03BCF", 0, 5}}},
      {"\uFF37i-Fi", {{"Wi-Fi", 0, 7}}},
      {"3 \"a\" to 5V", {{"3", 0, 1}, {"to", 6, 8}, {"5V", 9, 11}}, {{"a", 2, 5, true}}},
  };
  for (const ParseCase& c : cases) expect_parse(c);
}

TEST(ParseQuery, ValueConditionsAndHints) {
  // A number and unit typed apart are joined into one term, as "5 V" to "5V". Bounds are sorted
  // but the text keeps the typed order: "5V..3.3V" has value 3.3 and upper 5, yet reads "5 – 3.3
  // V". Spacing matters after an operator: "<= 50 mA" is a condition, while "<=50 mA" gives a hint
  // over 0..4 and leaves "mA" as a term.
  const std::vector<ParseCase> cases = {
      {"5 V", {{"5V", 0, 3}}},
      {"2 weeks", {{"2weeks", 0, 7}}},
      {"10 kHz", {{"10kHz", 0, 6}}},
      {"3.3..5V", {}, {}, {}, {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 7}}},
      {"3.3...5V", {}, {}, {}, {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 8}}},
      {"3.3\u20265V",
       {},
       {},
       {},
       {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 8}}},
      {"3.3~5V", {}, {}, {}, {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 6}}},
      {"3.3V..5V", {}, {}, {}, {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 8}}},
      {"5V..3.3V", {}, {}, {}, {{K::Range, 3.3, 5, Q::Voltage, "5 \u2013 3.3 V", "Range", 0, 8}}},
      {"3.3 to 5 V",
       {},
       {},
       {},
       {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 10}}},
      {"3.3 TO 5 V",
       {},
       {},
       {},
       {{K::Range, 3.3, 5, Q::Voltage, "3.3 \u2013 5 V", "Range", 0, 10}}},
      {"100mA to 1A",
       {},
       {},
       {},
       {{K::Range, 0.1, 1, Q::Current, "100 mA \u2013 1 A", "Range", 0, 11}}},
      {"$5 to 10", {}, {}, {}, {{K::Range, 5, 10, Q::Usd, "5 \u2013 10 $", "Range", 0, 8}}},
      {"10-20%", {}, {}, {}, {{K::Range, 10, 20, Q::Percent, "10 \u2013 20 %", "Range", 0, 6}}},
      {"1\u20132mA",
       {},
       {},
       {},
       {{K::Range, 0.001, 0.002, Q::Current, "1 \u2013 2 mA", "Range", 0, 7}}},
      {"< 50mA", {}, {}, {}, {{K::Below, 0.05, 0, Q::Current, "50 mA", "Below", 0, 6}}},
      {"< 50 mA", {}, {}, {}, {{K::Below, 0.05, 0, Q::Current, "50 mA", "Below", 0, 7}}},
      {"<= 50 mA", {}, {}, {}, {{K::AtMost, 0.05, 0, Q::Current, "50 mA", "At most", 0, 8}}},
      {"<=50mA", {}, {}, {}, {{K::AtMost, 0.05, 0, Q::Current, "50 mA", "At most", 0, 6}}},
      {"<=50 mA", {{"mA", 5, 7}}, {}, {}, {}, {{std::string(kHintAddUnit), 0, 4}}},
      {"\u2265 10 kHz",
       {},
       {},
       {},
       {{K::AtLeast, 10000, 0, Q::Frequency, "10 kHz", "At least", 0, 10}}},
      {"\u226510 kHz", {{"kHz", 6, 9}}, {}, {}, {}, {{std::string(kHintAddUnit), 0, 5}}},
      {"> 2 weeks", {}, {}, {}, {{K::Above, 14, 0, Q::Duration, "2 weeks", "Above", 0, 9}}},
      {">= 1A", {}, {}, {}, {{K::AtLeast, 1, 0, Q::Current, "1 A", "At least", 0, 5}}},
      {"\u2264 5V", {}, {}, {}, {{K::AtMost, 5, 0, Q::Voltage, "5 V", "At most", 0, 6}}},
      {"< 50", {}, {}, {}, {}, {{std::string(kHintAddUnit), 0, 4}}},
      {"<-5", {}, {}, {}, {}, {{std::string(kHintAddUnit), 0, 3}}},
      {"<50xyz", {}, {}, {}, {}, {{kUnknownXyz, 0, 6}}},
      {"<1,5.2xyz!", {}, {}, {}, {}, {{kUnknownXyz, 0, 10}}},
      {"<abc", {{"<abc", 0, 4}}},
      {"3..5", {}, {}, {}, {}, {{"Add a unit to search a range, like 3..5V", 0, 4}}},
      {"a..b", {{"a..b", 0, 4}}},
      {"..5V", {{"..5V", 0, 4}}},
      {"< \"x\" 5mA", {{"5mA", 6, 9}}, {{"x", 2, 5, true}}},
  };
  for (const ParseCase& c : cases) expect_parse(c);
}

TEST(IsPlainNumber, AcceptsOnlyBareNumbers) {
  // Digits are needed on both sides of a separator, and one separator is the limit, so "1,000.5"
  // fails. The full-width digit fails because this function does not normalise its input.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"3", true},   {"-3", true},  {"+3.3", true}, {"1,5", true},
      {"", false},   {"5.", false}, {".5", false},  {"1,000.5", false},
      {"5V", false}, {"+", false},  {"--3", false}, {"\uFF13", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(is_plain_number(text), want) << text;
}

TEST(ParseQuantityToken, SplitsTheDisplayText) {
  const auto plain = parse_quantity_token("3.3");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_unit);
  EXPECT_EQ(plain->text, "3.3");
  const auto unit = parse_quantity_token("50mA");
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->has_unit);
  EXPECT_EQ(unit->number_text, "50");
  EXPECT_EQ(unit->unit_text, "mA");
  EXPECT_EQ(unit->text, "50 mA");
  // The value is in base units, here amperes, while the texts keep the typed prefix.
  EXPECT_DOUBLE_EQ(unit->value, 0.05);
  EXPECT_FALSE(parse_quantity_token("abc"));
}

TEST(ParseRangePair, CombinesTwoEnds) {
  struct Case {
    std::string left, right;
    std::optional<std::string> text;
  };
  // A bare end borrows the other's unit, and the shared unit is written once; differing prefixes
  // are both kept, as in "100 mA – 1 A". A bare right end is accepted after "$5" but not after
  // "5V". Two bare numbers give nothing.
  const std::vector<Case> cases = {
      {"3.3", "5V", "3.3 \u2013 5 V"},
      {"3.3V", "5V", "3.3 \u2013 5 V"},
      {"100mA", "1A", "100 mA \u2013 1 A"},
      {"$5", "10", "5 \u2013 10 $"},
      {"$5k", "10", "5 \u2013 10 k$"},
      {"5V", "10A", std::nullopt},
      {"5V", "10", std::nullopt},
      {"3", "5", std::nullopt},
      {"x", "5V", std::nullopt},
      {"2.2", "4.7uF", "2.2 \u2013 4.7 \u00B5F"},
  };
  for (const Case& c : cases) {
    const auto r = parse_range_pair(c.left, c.right);
    // Also guards the dereference of c.text below: once both sides agree, a present result implies
    // a present expectation. Being in the test body, a failure here skips the remaining rows.
    ASSERT_EQ(r.has_value(), c.text.has_value()) << c.left << " " << c.right;
    if (r) {
      EXPECT_EQ(r->text, *c.text);
    }
  }
}

TEST(SplitQueryWords, TokenizesEachWhiteSpacePiece) {
  using W = std::vector<std::vector<std::string>>;
  // One inner list per white-space piece: "Wi-Fi" stays together as two tokens, each ideograph is
  // its own token, and ",," has no token and leaves no empty list.
  const std::vector<std::pair<std::string, W>> cases = {
      {"", W{}},
      {"Wi-Fi router", W{{"Wi", "Fi"}, {"router"}}},
      {"\u6771\u4EAC  ,, x", W{{"\u6771", "\u4EAC"}, {"x"}}},
      {"\uFF21\uFF22", W{{"AB"}}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(split_query_words(text), want) << text;
}

}  // namespace
}  // namespace marl_core::query
