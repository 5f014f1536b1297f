#include "units/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace marl_core::units {
namespace {

using Q = QuantityKind;

struct LookupCase {
  std::string word;
  bool found;
  std::size_t prefix_len = 0;
  int power = 0;
  Q quantity = Q::Voltage;
  std::string symbol = {};
  double scale = 1.0;
};

TEST(LookupUnit, ReadsPrefixAndUnitWords) {
  const std::vector<LookupCase> cases = {
      {"mA", true, 1, -3, Q::Current, "A"},
      {"MA", true, 1, 6, Q::Current, "A"},
      {"ms", true, 1, -3, Q::Time, "s"},
      {"k\u03A9", true, 1, 3, Q::Resistance, "\u03A9"},
      {"k\u2126", true, 1, 3, Q::Resistance, "\u03A9"},
      {"kohm", true, 1, 3, Q::Resistance, "\u03A9"},
      {"uF", true, 1, -6, Q::Capacitance, "F"},
      {"\u00B5F", true, 2, -6, Q::Capacitance, "F"},
      {"\u03BCF", true, 2, -6, Q::Capacitance, "F"},
      {"mo", true, 0, 0, Q::Duration, "months", 30},
      {"bps", true, 0, -2, Q::Percent, "bps"},
      {"h", true, 0, 0, Q::Inductance, "H"},
      {"hr", true, 0, 0, Q::Duration, "hours", 1.0 / 24.0},
      {"d", true, 0, 0, Q::Duration, "days"},
      {"mhz", true, 1, 6, Q::Frequency, "Hz"},
      {"MHz", true, 1, 6, Q::Frequency, "Hz"},
      {"m$", true, 1, 6, Q::Usd, "$"},
      {"BV", true, 1, 9, Q::Voltage, "V"},
      {"C", true, 0, 0, Q::Temperature, "\u00B0C"},
      {"\u00B0C", true, 0, 0, Q::Temperature, "\u00B0C"},
      {"DegC", true, 0, 0, Q::Temperature, "\u00B0C"},
      {"%", true, 0, 0, Q::Percent, "%"},
      {"percent", true, 0, 0, Q::Percent, "%"},
      {"pct", true, 0, 0, Q::Percent, "%"},
      {"us", true, 1, -6, Q::Time, "s"},
      {"usd", true, 0, 0, Q::Usd, "$"},
      {"Euros", true, 0, 0, Q::Eur, "\u20AC"},
      {"gbp", true, 0, 0, Q::Gbp, "\u00A3"},
      {"yen", true, 0, 0, Q::Jpy, "\u00A5"},
      {"weeks", true, 0, 0, Q::Duration, "weeks", 7},
      {"yrs", true, 0, 0, Q::Duration, "years", 365},
      {"min", false},
      {"B", false},
      {"k%", false},
      {"u$", false},
      {"n\u20AC", false},
      {"kC", false},
      {"mdays", false},
      {"\u00B0 C", false},
      {"", false},
      {"xyz", false},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.word);
    const auto m = lookup_unit(c.word);
    ASSERT_EQ(m.has_value(), c.found);
    EXPECT_EQ(is_known_unit(c.word), c.found);
    if (!m) continue;
    EXPECT_EQ(m->prefix_len, c.prefix_len);
    EXPECT_EQ(m->power, c.power);
    EXPECT_EQ(m->quantity, c.quantity);
    EXPECT_EQ(m->symbol, c.symbol);
    EXPECT_DOUBLE_EQ(m->scale, c.scale);
  }
}

TEST(BaseUnit, IsCaseInsensitiveAndExact) {
  EXPECT_EQ(base_unit("OHMS")->quantity, Q::Resistance);
  EXPECT_EQ(base_unit("\u2126")->quantity, Q::Resistance);
  EXPECT_EQ(base_unit("Hours")->scale, 1.0 / 24.0);
  EXPECT_EQ(base_unit("bps")->power, -2);
  EXPECT_FALSE(base_unit(""));
  EXPECT_FALSE(base_unit("volts"));
}

TEST(UnitDisplay, PutsTheDisplayPrefixBeforeTheSymbol) {
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {-12, "F", "pF"}, {-9, "s", "ns"},    {-6, "F", "\u00B5F"}, {-3, "A", "mA"},
      {0, "V", "V"},    {3, "$", "k$"},     {6, "Hz", "MHz"},     {9, "V", "GV"},
      {4, "V", "V"},    {-2, "bps", "bps"}, {6, "bps", "bps"},
  };
  for (const auto& [power, symbol, want] : cases) {
    EXPECT_EQ(unit_display(power, symbol), want) << power << " " << symbol;
  }
}

struct NumberCase {
  std::string text;
  std::size_t index;
  std::optional<double> value;
  std::size_t start = 0;
  std::size_t end = 0;
};

TEST(ParseNumberPrefix, ReadsGroupsDecimalsAndSigns) {
  const std::vector<NumberCase> cases = {
      {"1,500", 0, 1500, 0, 5},
      {"1,5", 0, 1.5, 0, 3},
      {"1,5000", 0, 1.5, 0, 6},
      {"1,50", 0, 1.5, 0, 4},
      {"12,345,678.9", 0, 12345678.9, 0, 12},
      {"1.500,5", 0, 1.5, 0, 5},
      {"3.", 0, 3, 0, 1},
      {"5,", 0, 5, 0, 1},
      {"1,000,5", 0, 1000.5, 0, 7},
      {"(-5", 1, -5, 1, 3},
      {"= -5", 2, -5, 2, 4},
      {"a/+7", 2, 7, 2, 4},
      {"\u22125", 0, -5, 0, 2},
      {"\u20135", 0, -5, 0, 2},
      {"+5", 0, 5, 0, 2},
      {"a-5", 1, std::nullopt},
      {"-x", 0, std::nullopt},
      {"- 5", 0, std::nullopt},
      {"x5", 1, std::nullopt},
      {"\u00E95", 1, std::nullopt},
      {"3.5", 2, std::nullopt},
      {"3,5", 2, std::nullopt},
      {" .5", 2, 5, 2, 3},
      {"abc", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"5", 1, std::nullopt},
      {"007", 0, 7, 0, 3},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.index));
    const auto read = parse_number_prefix(text::decode_chars(c.text), c.index);
    ASSERT_EQ(read.has_value(), c.value.has_value());
    if (!read) continue;
    EXPECT_DOUBLE_EQ(read->value, *c.value);
    EXPECT_EQ(read->start, c.start);
    EXPECT_EQ(read->end, c.end);
  }
}

TEST(ParseNumberPrefix, HugeNumbersBecomeInfinity) {
  const std::string big = std::string(400, '9');
  const auto read = parse_number_prefix(text::decode_chars(big), 0);
  ASSERT_TRUE(read);
  EXPECT_TRUE(std::isinf(read->value));
  const auto tiny = parse_number_prefix(text::decode_chars("0." + std::string(400, '0') + "1"), 0);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->value, 0.0);
}

struct ValueCase {
  std::string text;
  std::optional<double> value;
  Q quantity = Q::Voltage;
  std::string display = {};
};

TEST(ParseValueWithUnit, ReadsQueryWords) {
  const std::vector<ValueCase> cases = {
      {"50mA", 0.05, Q::Current, "50 mA"},
      {"2.2uF", 0.0000022, Q::Capacitance, "2.2 \u00B5F"},
      {"5mhz", 5000000, Q::Frequency, "5 MHz"},
      {"5MHz", 5000000, Q::Frequency, "5 MHz"},
      {"2weeks", 14, Q::Duration, "2 weeks"},
      {"50bps", 0.5, Q::Percent, "50 bps"},
      {"1,000mA", 1, Q::Current, "1,000 mA"},
      {"-5V", -5, Q::Voltage, "-5 V"},
      {"$5k", 5000, Q::Usd, "5 k$"},
      {"\u20AC3.5M", 3500000, Q::Eur, "3.5 M\u20AC"},
      {"$5B", 5000000000, Q::Usd, "5 G$"},
      {"\u00A310", 10, Q::Gbp, "10 \u00A3"},
      {"\u00A5100", 100, Q::Jpy, "100 \u00A5"},
      {"5BV", 5000000000, Q::Voltage, "5 GV"},
      {"5%", 5, Q::Percent, "5 %"},
      {"5percent", 5, Q::Percent, "5 %"},
      {"3hr", 0.125, Q::Duration, "3 hours"},
      {"5d", 5, Q::Duration, "5 days"},
      {"5h", 5, Q::Inductance, "5 H"},
      {"25C", 25, Q::Temperature, "25 \u00B0C"},
      {"25\u00B0C", 25, Q::Temperature, "25 \u00B0C"},
      {"25DegC", 25, Q::Temperature, "25 \u00B0C"},
      {"100k\u03A9", 100000, Q::Resistance, "100 k\u03A9"},
      {"5m$", 5000000, Q::Usd, "5 M$"},
      {"10ms", 0.01, Q::Time, "10 ms"},
      {"50", std::nullopt},
      {"5 V", std::nullopt},
      {"5xyz", std::nullopt},
      {"$5bn", std::nullopt},
      {"$5kk", std::nullopt},
      {"$", std::nullopt},
      {"5k%", std::nullopt},
      {"5u$", std::nullopt},
      {"25\u00B0 C", std::nullopt},
      {"V5", std::nullopt},
      {"", std::nullopt},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = parse_value_with_unit(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (!v) continue;
    EXPECT_DOUBLE_EQ(v->value, *c.value);
    EXPECT_EQ(v->quantity, c.quantity);
    EXPECT_EQ(v->text, c.display);
  }
}

TEST(ParseValueWithUnit, EqualSpellingsGiveEqualValues) {
  EXPECT_EQ(parse_value_with_unit("5mhz")->value, parse_value_with_unit("5MHz")->value);
  EXPECT_EQ(parse_value_with_unit("10uF")->value, parse_value_with_unit("10\u00B5F")->value);
  EXPECT_EQ(parse_value_with_unit("10uF")->value, parse_value_with_unit("10\u03BCF")->value);
}

struct VariantCase {
  std::string word;
  std::optional<std::vector<std::string>> forms;
};

TEST(UnitSpellingVariants, GivesTheWrittenFormsOfAQuantityWord) {
  const std::vector<VariantCase> cases = {
      {"10uF", std::vector<std::string>{"10uF", "10 uF", "10\u03BCF", "10 \u03BCF"}},
      {"100k\u03A9", std::vector<std::string>{"100k\u03A9", "100 k\u03A9", "100kohm", "100 kohm"}},
      {"4.7kohm", std::vector<std::string>{"4.7kohm", "4.7 kohm", "4.7k\u03A9", "4.7 k\u03A9"}},
      {"5V", std::vector<std::string>{"5V", "5 V"}},
      {"uF", std::vector<std::string>{"uF", "\u03BCF"}},
      {"\u03BCF", std::vector<std::string>{"\u03BCF", "uF"}},
      {"\u03A9", std::vector<std::string>{"\u03A9", "ohm"}},
      {"ohms", std::vector<std::string>{"ohms", "\u03A9"}},
      {"10u\u03A9",
       std::vector<std::string>{"10u\u03A9", "10 u\u03A9", "10uohm", "10 uohm", "10\u03BC\u03A9",
                                "10 \u03BC\u03A9", "10\u03BCohm", "10 \u03BCohm"}},
      {"V", std::nullopt},
      {"mA", std::nullopt},
      {"5xyz", std::nullopt},
      {"hello", std::nullopt},
      {"", std::nullopt},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(unit_spelling_variants(c.word), c.forms);
  }
}

TEST(FoldUnitSymbols, AddsMicroAndOhmSignForms) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"abc", {"abc"}},
      {"10\u03BCF", {"10\u03BCF", "10\u00B5F"}},
      {"5k\u03A9", {"5k\u03A9", "5k\u2126"}},
      {"1\u03BC\u03A9", {"1\u03BC\u03A9", "1\u00B5\u03A9", "1\u03BC\u2126", "1\u00B5\u2126"}},
      {"", {""}},
  };
  for (const auto& [text, forms] : cases) EXPECT_EQ(fold_unit_symbols(text), forms) << text;
}

TEST(UnitSpellingsForKind, ListsIndexSpellings) {
  using V = std::vector<std::string>;
  EXPECT_EQ(unit_spellings_for_kind(Q::Voltage),
            (V{"v", "pv", "nv", "uv", "\u03BCv", "mv", "kv", "gv"}));
  EXPECT_EQ(unit_spellings_for_kind(Q::Current),
            (V{"pa", "na", "ua", "\u03BCa", "ma", "ka", "ga"}));
  EXPECT_EQ(unit_spellings_for_kind(Q::Resistance).size(), 24u);
  EXPECT_EQ(unit_spellings_for_kind(Q::Resistance)[3], "p\u03C9");
  EXPECT_EQ(unit_spellings_for_kind(Q::Time),
            (V{"ps", "psec", "ns", "nsec", "us", "usec", "\u03BCs", "\u03BCsec", "ms", "msec", "ks",
               "ksec", "gs", "gsec"}));
  EXPECT_EQ(unit_spellings_for_kind(Q::Temperature), (V{"c", "degc"}));
  EXPECT_EQ(unit_spellings_for_kind(Q::Percent), (V{"percent", "percentage", "pct", "bps"}));
  EXPECT_EQ(unit_spellings_for_kind(Q::Duration).size(), 18u);
  EXPECT_EQ(unit_spellings_for_kind(quantity_kind_from_byte(200)),
            unit_spellings_for_kind(Q::Voltage));
  for (int k = 0; k <= 14; ++k) {
    for (const std::string& s : unit_spellings_for_kind(static_cast<Q>(k))) {
      EXPECT_NE(s, "a");
      EXPECT_NE(s, "s");
      EXPECT_NE(s, "sec");
    }
  }
}

}  // namespace
}  // namespace marl_core::units
