/*
 * Checks the chips built from parsed queries, the edits made to query text and the messages of the
 * value filter. Several tests go through parse_query, so they also pin the spans and labels the
 * parser produces. Two of them close a loop: chip spans are fed back into remove_query_span, and
 * text written by the filter is parsed again.
 */
#include "query/chips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::query {
namespace {

TEST(BuildQueryChips, OneChipPerUnderstoodPartInQueryOrder) {
  struct Case {
    std::string query;
    std::vector<QueryTermChip> chips;
  };
  // Spans are byte offsets into the query as typed and take in the syntax: "-noise" covers 0 to 6
  // although its chip says "noise", and the phrase span 7 to 18 includes both quotes. The chip
  // text may be spaced differently from the source, as "50mA" becomes "50 mA".
  const std::vector<Case> cases = {
      {"usb charger", {}},
      {"", {}},
      {"-noise \"low noise\" < 50mA",
       {{"noise", "Without", 0, 6, false},
        {"\u201Clow noise\u201D", "Phrase", 7, 18, false},
        {"50 mA", "Below", 19, 25, false}}},
      {"3.3..5V \"x\" -fan",
       {{"3.3 \u2013 5 V", "Range", 0, 7, false},
        {"\u201Cx\u201D", "Phrase", 8, 11, false},
        {"fan", "Without", 12, 16, false}}},
      {"<50xyz amp",
       {{"Unknown unit \u201Cxyz\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C", "", 0,
         6, true}}},
      {"3..5 >= 2 weeks",
       {{"Add a unit to search a range, like 3..5V", "", 0, 4, true},
        {"2 weeks", "At least", 5, 15, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(build_query_chips(parse_query(c.query)), c.chips);
  }
}

TEST(RemoveQuerySpan, CutsTheChipAndKeepsOneSpace) {
  struct Case {
    std::string text;
    std::size_t start, end;
    std::string want;
  };
  // In the sixth case U+3000 takes three bytes and U+00A0 two, so "-b" lies at 4 to 6; the result
  // "a c" shows that trimming covers these spaces as well.
  const std::vector<Case> cases = {
      {"usb  -noise   charger", 5, 11, "usb charger"},
      {"-noise", 0, 6, ""},
      {"-noise charger", 0, 6, "charger"},
      {"usb -noise", 4, 10, "usb"},
      {"  a  ", 2, 3, ""},
      {"a\u3000-b\u00A0c", 4, 6, "a c"},
      {"abc", 1, 1, "a bc"},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    const auto r = remove_query_span(c.text, c.start, c.end);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, c.want) << c.text;
  }
  // Removing each chip of a query, by the chips built from it.
  const std::string query = "amp \"low noise\" -fan 3.3..5V";
  // Each removal starts from the full query, so the spans stay valid and every result lacks just
  // one part.
  const std::vector<std::string> after = {"amp -fan 3.3..5V", "amp \"low noise\" 3.3..5V",
                                          "amp \"low noise\" -fan"};
  const auto chips = build_query_chips(parse_query(query));
  // Stops the test on a wrong count, which would otherwise let the loop index past the end of
  // after.
  ASSERT_EQ(chips.size(), after.size());
  for (std::size_t i = 0; i < chips.size(); ++i) {
    EXPECT_EQ(remove_query_span(query, chips[i].start, chips[i].end).value(), after[i]);
  }
}

TEST(RemoveQuerySpan, RefusesSpansOutsideTheTextOrInsideACharacter) {
  const std::string text = "caf\u00E9 -x";  // é takes bytes 3..5
  // The text is 8 bytes long. The first two spans end past it, the third is reversed, and the next
  // two have an edge at byte 4, inside é. The last two use the largest size_t, once as start and
  // once as end.
  const std::vector<std::pair<std::size_t, std::size_t>> bad = {
      {0, 9},
      {8, 20},
      {5, 3},
      {4, 5},
      {0, 4},
      {static_cast<std::size_t>(-1), 2},
      {2, static_cast<std::size_t>(-1)},
  };
  for (const auto& [start, end] : bad) {
    const auto r = remove_query_span(text, start, end);
    EXPECT_FALSE(r) << start << ".." << end;
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
  EXPECT_EQ(remove_query_span(text, 6, 8).value(), "caf\u00E9");
}

TEST(ApplyExampleChip, AppendsSyntaxAndSelectsIt) {
  struct Case {
    std::string text, id;
    QueryEdit want;
  };
  // Trailing whitespace is replaced by one space before the syntax is added: "plot  " becomes
  // "plot " and " graph" starts at 5. For "atmost" the selection covers "50mA" and leaves out the
  // operator. An unknown id keeps even the trailing spaces.
  const std::vector<Case> cases = {
      {"resistor", "range", {"resistor 3.3..5V", 9, 16}},
      {"", "phrase", {"\"\"", 1, 1}},
      {"a", "vs", {"a  vs ", 2, 2}},
      {"plot  ", "chart", {"plot  graph", 5, 5}},
      {"", "chart", {" graph", 0, 0}},
      {"ldo", "atmost", {"ldo <= 50mA", 7, 11}},
      {"amp \u3000", "exclude", {"amp -", 5, 5}},
      {"", "exclude", {"-", 1, 1}},
      {"keep  ", "unknown", {"keep  ", 6, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_example_chip(c.text, c.id), c.want) << c.text << " / " << c.id;
  }
}

TEST(ValidateValueFilter, TurnsFieldsIntoQueryText) {
  const std::string unknown_prefix = "Unknown unit \u201C";
  const std::string unknown_suffix = "\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C";
  const std::string numbers = "Enter numbers, like 3.3 and 5";
  struct Case {
    std::string min, max, unit;
    bool ok;
    std::string want;
  };
  // Fields are trimmed on the outside only, so " V " is accepted while "° C" is unknown because of
  // its inner space. With all three fields empty the message asks for the unit, the first thing
  // checked. Accepted numbers and units are copied unchanged, as "1,5" and "kOhm" show.
  const std::vector<Case> cases = {
      {"3.3", "5", "V", true, "3.3..5V"},
      {"", "50", "mA", true, "<=50mA"},
      {" 3.3 ", "", " V ", true, ">=3.3V"},
      {"1,5", "2", "V", true, "1,5..2V"},
      {"9", "2", "V", true, "9..2V"},
      {"", "", "", false, "Add a unit, like V, mA, k\u03A9, MHz, \u00B5F or \u00B0C"},
      {"3", "5", "", false, "Add a unit, like V, mA, k\u03A9, MHz, \u00B5F or \u00B0C"},
      {"3", "5", "xyz", false, unknown_prefix + "xyz" + unknown_suffix},
      {"3", "5", "\u00B0 C", false, unknown_prefix + "\u00B0 C" + unknown_suffix},
      {"3", "5", "deg C", false, unknown_prefix + "deg C" + unknown_suffix},
      {"", "", "V", false, "Enter a minimum, a maximum, or both"},
      {"", "abc", "V", false, numbers},
      {"abc", "5", "V", false, numbers},
      {"3", "x", "V", false, numbers},
      {"1", "2", "\u03A9", true, "1..2\u03A9"},
      {"1", "2", "ohm", true, "1..2ohm"},
      {"1", "2", "kOhm", true, "1..2kOhm"},
      {"1", "2", "\u00B5F", true, "1..2\u00B5F"},
      {"1", "2", "uF", true, "1..2uF"},
      {"1", "2", "%", true, "1..2%"},
      {"1", "2", "$", true, "1..2$"},
      {"1", "2", "days", true, "1..2days"},
      {"1", "2", "hr", true, "1..2hr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min + " / " + c.max + " / " + c.unit);
    const auto r = validate_value_filter(c.min, c.max, c.unit);
    // An assertion, because the next line picks the value or the message by what r holds.
    ASSERT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(r ? *r : r.error().message, c.want);
  }
  // What the form writes parses back into the condition it describes.
  const auto written = validate_value_filter("3.3", "5", "V");
  EXPECT_EQ(parse_query(*written).ranges.at(0).text, "3.3 \u2013 5 V");
}

}  // namespace
}  // namespace marl_core::query
