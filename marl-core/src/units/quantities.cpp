/*
 * Finds values with units, ranges and prices in running text, turns them into numeric bounds with
 * byte spans, and derives dimension words from them. scan_quantities decodes the text once and
 * walks it by character index, branching on a currency sign, a plus-minus sign or a number. The
 * reading helpers take an index and hand back the index after what they read, or nothing. Indexes
 * become byte offsets only when a Quantity is filled in. quantity_tags_for_text runs the same scan
 * on the whole text and again on short bracketed pieces.
 */
#include "units/quantities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace marl_core::units {
namespace {

// A unit as read from the text. The value is the number times ten to the power, times scale, so a
// prefix letter only has to add to power.
struct TextUnitMatch {
  double scale = 1.0;
  int power = 0;
  QuantityKind quantity = QuantityKind::Voltage;
  std::size_t next = 0;  // character index after the unit
};

using Q = QuantityKind;

// Attached needs allow_v, which is given when the unit or its prefix touches the number;
// AfterPrefix needs a prefix letter before the unit; WithoutPrefix forbids one. So "5 ms" is a
// time while a bare "5 s" is not, and "5v" is a voltage while "5 v" is not.
enum class UnitCondition { Always, Attached, AfterPrefix, WithoutPrefix };

struct TextUnitRow {
  std::u32string_view spelling;
  Q quantity;
  double scale;
  int power;
  UnitCondition condition;
};

// Durations are counted in days: an hour is 1/24, a week 7, a month 30 and a year 365.
constexpr double kHour = 1.0 / 24.0;
using C = UnitCondition;

// Tried in order; spellings match exactly, with case.
constexpr std::array kTextUnits{
    TextUnitRow{U"Hz", Q::Frequency, 1, 0, C::Always},
    TextUnitRow{U"HZ", Q::Frequency, 1, 0, C::Always},
    TextUnitRow{U"hz", Q::Frequency, 1, 0, C::Always},
    TextUnitRow{U"\u03A9", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"\u2126", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"Ohms", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"Ohm", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"ohms", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"ohm", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"OHM", Q::Resistance, 1, 0, C::Always},
    TextUnitRow{U"V", Q::Voltage, 1, 0, C::Always},
    TextUnitRow{U"A", Q::Current, 1, 0, C::Always},
    TextUnitRow{U"F", Q::Capacitance, 1, 0, C::Always},
    TextUnitRow{U"H", Q::Inductance, 1, 0, C::Always},
    TextUnitRow{U"W", Q::Power, 1, 0, C::Always},
    TextUnitRow{U"v", Q::Voltage, 1, 0, C::Attached},
    TextUnitRow{U"sec", Q::Time, 1, 0, C::AfterPrefix},
    TextUnitRow{U"s", Q::Time, 1, 0, C::AfterPrefix},
    TextUnitRow{U"\u00B0C", Q::Temperature, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"\u00B0 C", Q::Temperature, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"degC", Q::Temperature, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"deg C", Q::Temperature, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"USD", Q::Usd, 1, 0, C::Always},
    TextUnitRow{U"EUR", Q::Eur, 1, 0, C::Always},
    TextUnitRow{U"GBP", Q::Gbp, 1, 0, C::Always},
    TextUnitRow{U"JPY", Q::Jpy, 1, 0, C::Always},
    TextUnitRow{U"$", Q::Usd, 1, 0, C::Always},
    TextUnitRow{U"\u20AC", Q::Eur, 1, 0, C::Always},
    TextUnitRow{U"\u00A3", Q::Gbp, 1, 0, C::Always},
    TextUnitRow{U"\u00A5", Q::Jpy, 1, 0, C::Always},
    TextUnitRow{U"%", Q::Percent, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"percent", Q::Percent, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"pct", Q::Percent, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"bps", Q::Percent, 1, -2, C::WithoutPrefix},
    TextUnitRow{U"BPS", Q::Percent, 1, -2, C::WithoutPrefix},
    TextUnitRow{U"hours", Q::Duration, kHour, 0, C::WithoutPrefix},
    TextUnitRow{U"hour", Q::Duration, kHour, 0, C::WithoutPrefix},
    TextUnitRow{U"hrs", Q::Duration, kHour, 0, C::WithoutPrefix},
    TextUnitRow{U"hr", Q::Duration, kHour, 0, C::WithoutPrefix},
    TextUnitRow{U"days", Q::Duration, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"day", Q::Duration, 1, 0, C::WithoutPrefix},
    TextUnitRow{U"weeks", Q::Duration, 7, 0, C::WithoutPrefix},
    TextUnitRow{U"week", Q::Duration, 7, 0, C::WithoutPrefix},
    TextUnitRow{U"wks", Q::Duration, 7, 0, C::WithoutPrefix},
    TextUnitRow{U"wk", Q::Duration, 7, 0, C::WithoutPrefix},
    TextUnitRow{U"months", Q::Duration, 30, 0, C::WithoutPrefix},
    TextUnitRow{U"month", Q::Duration, 30, 0, C::WithoutPrefix},
    TextUnitRow{U"mos", Q::Duration, 30, 0, C::WithoutPrefix},
    TextUnitRow{U"mo", Q::Duration, 30, 0, C::WithoutPrefix},
    TextUnitRow{U"years", Q::Duration, 365, 0, C::WithoutPrefix},
    TextUnitRow{U"year", Q::Duration, 365, 0, C::WithoutPrefix},
    TextUnitRow{U"yrs", Q::Duration, 365, 0, C::WithoutPrefix},
    TextUnitRow{U"yr", Q::Duration, 365, 0, C::WithoutPrefix},
};
static_assert(kTextUnits.size() == 53);

// These signs may stand before a number; codes such as USD are read only after one, through
// kTextUnits.
std::optional<Q> currency_of_symbol(char32_t ch) {
  switch (ch) {
    case '$':
      return Q::Usd;
    case 0xA3:
      return Q::Gbp;
    case 0xA5:
      return Q::Jpy;
    case 0x20AC:
      return Q::Eur;
    default:
      return std::nullopt;
  }
}

bool matches_at(const std::vector<text::CharAt>& chars, std::size_t i, std::u32string_view word) {
  // The first test keeps the unsigned subtraction from wrapping when i lies past the end.
  if (i > chars.size() || chars.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (chars[i + k].ch != word[k]) return false;
  }
  return true;
}

bool alnum_at(const std::vector<text::CharAt>& chars, std::size_t i) {
  return i < chars.size() && text::is_word_char(chars[i].ch);
}

std::size_t skip_white(const std::vector<text::CharAt>& chars, std::size_t i) {
  while (i < chars.size() && text::is_white_space(chars[i].ch)) ++i;
  return i;
}

double scaled(double number, int power, double scale) {
  // 25 bps gives 25 * 10^-2 = 0.25 percent, and 12 hours give 12 / 24 = 0.5 days.
  double v = apply_power(number, power);
  if (scale != 1.0) v *= scale;
  return v;
}

// The unit whose text starts at `index`; `after_prefix` when a prefix letter
// stands before it. Declared here for prefixed_unit, defined below.
std::optional<TextUnitMatch> match_text_unit(const std::vector<text::CharAt>& chars,
                                             std::size_t index, bool allow_v, bool after_prefix);

// Tries a prefix letter at `i`; `j` is where the unit after it starts.
std::optional<TextUnitMatch> prefixed_unit(const std::vector<text::CharAt>& chars, std::size_t i,
                                           std::size_t j, bool allow_v, bool attached_at) {
  const auto prefix = si_prefix_power(chars[i].ch);
  if (!prefix) return std::nullopt;
  const auto unit = match_text_unit(chars, j, allow_v, true);
  if (!unit) return std::nullopt;
  const bool currency = is_currency(unit->quantity);
  // Only a currency may stand apart from its prefix: "5 M USD" is read, "5 m V" is not.
  if (!attached_at && !currency) return std::nullopt;
  // A currency takes no prefix with a negative power, and the letter B counts only before a
  // currency.
  if (currency && *prefix < 0) return std::nullopt;
  if (chars[i].ch == 'B' && !currency) return std::nullopt;
  TextUnitMatch out = *unit;
  out.power += *prefix;
  return out;
}

// Dimension words of one quantity kind.
std::vector<std::string_view> quantity_tag_words(QuantityKind kind) {
  // Kinds may share a word: Time and Duration both give "time", and the four currencies give
  // "price" and "cost". The views point at string literals, so they stay valid after the return.
  switch (kind) {
    case Q::Voltage:
      return {"voltage"};
    case Q::Current:
      return {"current"};
    case Q::Resistance:
      return {"resistance", "impedance"};
    case Q::Capacitance:
      return {"capacitance"};
    case Q::Inductance:
      return {"inductance"};
    case Q::Frequency:
      return {"frequency"};
    case Q::Power:
      return {"power"};
    case Q::Time:
      return {"time"};
    case Q::Temperature:
      return {"temperature"};
    case Q::Usd:
    case Q::Eur:
    case Q::Gbp:
    case Q::Jpy:
      return {"price", "cost"};
    case Q::Percent:
      return {"percent", "percentage"};
    case Q::Duration:
      return {"time", "duration"};
  }
  return {};
}

std::optional<TextUnitMatch> match_text_unit(const std::vector<text::CharAt>& chars,
                                             std::size_t index, bool allow_v, bool after_prefix) {
  if (index >= chars.size()) return std::nullopt;
  for (const TextUnitRow& row : kTextUnits) {
    // In this switch, continue goes on to the next row, while break leads to the spelling test
    // below.
    switch (row.condition) {
      case C::Always:
        break;
      case C::Attached:
        if (!allow_v) continue;
        break;
      case C::AfterPrefix:
        if (!after_prefix) continue;
        break;
      case C::WithoutPrefix:
        if (after_prefix) continue;
        break;
    }
    if (!matches_at(chars, index, row.spelling)) continue;
    const std::size_t d = index + row.spelling.size();
    // A unit that ends in a letter must end the word as well: "5 Volts" does not match V, since an
    // "o" follows. For the same reason "hour" cannot match the start of "hours", whatever the row
    // order.
    if (text::is_word_char(row.spelling.back()) && alnum_at(chars, d)) continue;
    // A currency sign right before a digit belongs to the number after it: in "5 $10" the sign is
    // left for the 10.
    if (is_currency(row.quantity) && d < chars.size() && text::is_ascii_digit(chars[d].ch))
      continue;
    return TextUnitMatch{row.scale, row.power, row.quantity, d};
  }
  return std::nullopt;
}

std::optional<TextUnitMatch> unit_after_number(const std::vector<text::CharAt>& chars,
                                               std::size_t i) {
  const std::size_t n = chars.size();
  if (i >= n) return std::nullopt;
  // The prefix reading goes first. When no unit follows the letter, the same letter may still
  // begin a unit of its own, so the plain match comes next.
  if (si_prefix_power(chars[i].ch)) {
    const std::size_t j = (i + 1 < n && chars[i + 1].ch == ' ') ? i + 2 : i + 1;
    if (auto m = prefixed_unit(chars, i, j, true, j == i + 1)) return m;
  }
  if (auto m = match_text_unit(chars, i, true, false)) return m;
  // After a space the same two attempts run one character further on, now with allow_v false, so a
  // lower-case "v" no longer counts as a voltage.
  if (chars[i].ch == ' ' && i + 1 < n) {
    if (si_prefix_power(chars[i + 1].ch)) {
      const std::size_t j = (i + 2 < n && chars[i + 2].ch == ' ') ? i + 3 : i + 2;
      if (auto m = prefixed_unit(chars, i + 1, j, false, j == i + 2)) return m;
    }
    return match_text_unit(chars, i + 1, false, false);
  }
  return std::nullopt;
}

}  // namespace

std::optional<WordMultiplier> number_word_multiplier(const std::vector<text::CharAt>& chars,
                                                     std::size_t i) {
  const std::size_t n = chars.size();
  if (i >= n) return std::nullopt;
  const char32_t c = chars[i].ch;
  int power = 0;
  std::size_t after = i + 1;
  if (c == 'B' || c == 'b') {
    power = 9;
    // Takes "bn" as a whole; otherwise the n would count as a following letter and rule out the b.
    if (after < n && (chars[after].ch == 'n' || chars[after].ch == 'N')) ++after;
  } else if (c == 'K' || c == 'k') {
    power = 3;
  } else if (c == 'M' || c == 'm') {
    power = 6;
  }
  // "$5M" counts here, but in "$5million" the i after the m rules the letter out and the word list
  // below decides.
  if (power != 0 && !alnum_at(chars, after)) return WordMultiplier{power, after};

  // One space may stand before a multiplier from the list, but not before a single letter: "$5
  // million" is read as 5 million, "$5 M" as 5.
  const std::size_t j = chars[i].ch == ' ' ? i + 1 : i;
  struct Word {
    std::u32string_view text;
    int power;
  };
  static constexpr std::array kWords{
      Word{U"thousand", 3}, Word{U"Thousand", 3}, Word{U"million", 6}, Word{U"Million", 6},
      Word{U"billion", 9},  Word{U"Billion", 9},  Word{U"bn", 9},      Word{U"BN", 9}};
  for (const Word& w : kWords) {
    if (matches_at(chars, j, w.text) && !alnum_at(chars, j + w.text.size())) {
      return WordMultiplier{w.power, j + w.text.size()};
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> range_separator_at(const std::vector<text::CharAt>& chars, std::size_t i,
                                              bool had_space) {
  const std::size_t n = chars.size();
  if (i >= n) return std::nullopt;
  const char32_t c = chars[i].ch;
  if (c == '.') {
    if (i + 1 < n && chars[i + 1].ch == '.') {
      return (i + 2 < n && chars[i + 2].ch == '.') ? i + 3 : i + 2;
    }
    return std::nullopt;
  }
  if (c == '-' || c == 0x2013 || c == 0x2014 || c == 0x2026 || c == '~') return i + 1;
  // "to" needs white space on both sides, so the start of a word such as "tomorrow" is not taken
  // for it; the caller reports the space before it through had_space.
  if (had_space &&
      (matches_at(chars, i, U"to") || matches_at(chars, i, U"To") || matches_at(chars, i, U"TO"))) {
    if (i + 2 < n && text::is_white_space(chars[i + 2].ch)) return i + 2;
  }
  return std::nullopt;
}

namespace {

std::optional<Quantity> parse_value_list(const std::vector<text::CharAt>& chars,
                                         std::size_t text_size, std::size_t b, int count) {
  // Reads exactly count numbers, separated by white space, with one unit after the last that holds
  // for all of them: "3 5 12 V" gives lo 3, hi 12 and three spans. Returns nothing if a number or
  // the unit is missing.
  std::vector<NumberRead> numbers;
  auto first = parse_number_prefix(chars, b);
  if (!first) return std::nullopt;
  numbers.push_back(*first);
  for (int k = 1; k < count; ++k) {
    const std::size_t prev_end = numbers.back().end;
    if (prev_end >= chars.size() || !text::is_white_space(chars[prev_end].ch)) return std::nullopt;
    const auto next = parse_number_prefix(chars, skip_white(chars, prev_end));
    if (!next) return std::nullopt;
    numbers.push_back(*next);
  }
  const auto unit = unit_after_number(chars, numbers.back().end);
  if (!unit) return std::nullopt;
  Quantity q;
  q.quantity = unit->quantity;
  // Infinite starting bounds give way to the first finite value.
  q.lo = HUGE_VAL;
  q.hi = -HUGE_VAL;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const double v = scaled(numbers[k].value, unit->power, unit->scale);
    q.lo = std::min(q.lo, v);
    q.hi = std::max(q.hi, v);
    // The unit belongs to the span of the last number only.
    const std::size_t end = k + 1 == numbers.size() ? unit->next : numbers[k].end;
    q.spans.push_back({text::char_offset(chars, numbers[k].start, text_size),
                       text::char_offset(chars, end, text_size)});
  }
  q.start = q.spans.front().start;
  q.end = q.spans.back().end;
  return q;
}

}  // namespace

std::vector<Quantity> scan_quantities(std::string_view text) {
  const std::vector<text::CharAt> chars = text::decode_chars(text);
  const std::size_t n = chars.size();
  const auto off = [&](std::size_t i) { return text::char_offset(chars, i, text.size()); };
  std::vector<Quantity> out;
  std::size_t b = 0;
  while (b < n) {
    std::optional<Quantity> found;
    std::size_t last = b;  // character index after the quantity
    const char32_t c = chars[b].ch;

    if (const auto currency = currency_of_symbol(c)) {
      std::size_t k = b + 1;
      if (k < n && chars[k].ch == ' ') ++k;
      const auto num1 = parse_number_prefix(chars, k);
      if (!num1) {
        ++b;
        continue;
      }
      const auto mult1 = number_word_multiplier(chars, num1->end);
      const std::size_t first_end = mult1 ? mult1->next : num1->end;
      const std::size_t after_ws = skip_white(chars, first_end);
      if (const auto sep = range_separator_at(chars, after_ws, after_ws > first_end)) {
        std::size_t k3 = skip_white(chars, *sep);
        bool repeated = false;
        if (k3 < n && chars[k3].ch == c) {
          repeated = true;
          ++k3;
          if (k3 < n && chars[k3].ch == ' ') ++k3;
        }
        if (const auto num2 = parse_number_prefix(chars, k3)) {
          const auto mult2 = number_word_multiplier(chars, num2->end);
          const int p2 = mult2 ? mult2->power : 0;
          const std::size_t second_end = mult2 ? mult2->next : num2->end;
          // A first number without a multiplier borrows the second one's when the sign is not
          // repeated and it is the smaller number: "$5-10M" is 5 to 10 million, while "$500-1M"
          // starts at 500 and "$5-$10M" at 5.
          const int p1 = mult1 ? mult1->power : (!repeated && num1->value < num2->value ? p2 : 0);
          const double v1 = apply_power(num1->value, p1);
          const double v2 = apply_power(num2->value, p2);
          // A falling pair counts as a range only with the sign repeated: "$10-$5" gives 5 to 10,
          // but "$10-5" falls back to the single price 10.
          if (repeated || !(v2 < v1)) {
            Quantity q;
            q.quantity = *currency;
            q.lo = std::min(v1, v2);
            q.hi = std::max(v1, v2);
            q.spans = {{off(b), off(first_end)}, {off(num2->start), off(second_end)}};
            q.start = off(b);
            q.end = off(second_end);
            found = q;
            last = second_end;
          }
        }
      }
      if (!found) {
        Quantity q;
        q.quantity = *currency;
        q.lo = q.hi = apply_power(num1->value, mult1 ? mult1->power : 0);
        q.spans = {{off(b), off(first_end)}};
        q.start = off(b);
        q.end = off(first_end);
        found = q;
        last = first_end;
      }
    } else if (c == 0xB1) {
      std::size_t k = b + 1;
      if (k < n && chars[k].ch == ' ') ++k;
      const auto num = parse_number_prefix(chars, k);
      const auto unit = num ? unit_after_number(chars, num->end) : std::nullopt;
      if (!num || !unit) {
        ++b;
        continue;
      }
      // The absolute value keeps lo at or below hi even if the number carries a minus sign.
      const double v = std::fabs(scaled(num->value, unit->power, unit->scale));
      Quantity q;
      q.quantity = unit->quantity;
      q.lo = -v;
      q.hi = v;
      // The span leaves out the plus-minus sign, while start includes it.
      q.spans = {{off(num->start), off(unit->next)}};
      q.start = off(b);
      q.end = off(unit->next);
      found = q;
      last = unit->next;
    } else {
      const auto num1 = parse_number_prefix(chars, b);
      if (!num1) {
        ++b;
        continue;
      }
      const auto unit1 = unit_after_number(chars, num1->end);
      const std::size_t e1 = unit1 ? unit1->next : num1->end;
      const std::size_t after_ws = skip_white(chars, e1);
      if (const auto sep = range_separator_at(chars, after_ws, after_ws > e1)) {
        const auto num2 = parse_number_prefix(chars, skip_white(chars, *sep));
        const auto unit2 = num2 ? unit_after_number(chars, num2->end) : std::nullopt;
        // The second number must have a unit; the first may lack one and then takes the second's,
        // prefix included: "5-10 mV" is 0.005 to 0.01 V. With different quantities, as in "5 V - 2
        // A", this is no range and the first value is read alone below.
        if (num2 && unit2 && (!unit1 || unit1->quantity == unit2->quantity)) {
          const TextUnitMatch& u1 = unit1 ? *unit1 : *unit2;
          const double v1 = scaled(num1->value, u1.power, u1.scale);
          const double v2 = scaled(num2->value, unit2->power, unit2->scale);
          Quantity q;
          q.quantity = unit2->quantity;
          q.lo = std::min(v1, v2);
          q.hi = std::max(v1, v2);
          q.spans = {{off(num1->start), off(e1)}, {off(num2->start), off(unit2->next)}};
          q.start = off(num1->start);
          q.end = off(unit2->next);
          found = q;
          last = unit2->next;
        }
      }
      if (!found) {
        // Up to three numbers may share the unit; a count of 1 is the plain single value, such as
        // "5 V".
        for (int count = 3; count >= 1 && !found; --count) {
          if (auto q = parse_value_list(chars, text.size(), b, count)) {
            // The list ends after its unit: find that character index.
            std::size_t idx = b;
            while (idx < n && chars[idx].start < q->end) ++idx;
            last = idx;
            found = std::move(q);
          }
        }
      }
      if (!found) {
        ++b;
        continue;
      }
    }
    // A value too large for a double is left out of the result, yet the scan still moves past its
    // text.
    if (std::isfinite(found->lo) && std::isfinite(found->hi)) out.push_back(std::move(*found));
    // Moves on by at least one character, so the loop ends. The text of a found quantity is not
    // scanned again, so the 10 of "5-10 V" gives no second result.
    b = std::max(b + 1, last);
  }
  return out;
}

std::vector<std::string_view> quantity_tags_for_text(std::string_view text) {
  std::vector<std::string_view> tags;
  const auto add_kind = [&](QuantityKind kind) {
    for (const std::string_view word : quantity_tag_words(kind)) {
      if (std::find(tags.begin(), tags.end(), word) == tags.end()) tags.push_back(word);
    }
  };
  for (const Quantity& q : scan_quantities(text)) add_kind(q.quantity);

  // A unit alone in brackets, as in "Current (mA)", has no number for the scan above to find, so
  // this part supplies one.
  for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    std::size_t from = 0;
    while (true) {
      const std::size_t a = text.find(open, from);
      if (a == std::string_view::npos) break;
      const std::size_t z = text.find(close, a + 1);
      if (z == std::string_view::npos) break;
      from = z + 1;
      const std::vector<text::CharAt> inner = text::decode_chars(text.substr(a + 1, z - a - 1));
      std::size_t lo = 0;
      std::size_t hi = inner.size();
      while (lo < hi && text::is_white_space(inner[lo].ch)) ++lo;
      while (hi > lo && text::is_white_space(inner[hi - 1].ch)) --hi;
      if (lo == hi || hi - lo > 8) continue;
      const std::size_t byte_lo = inner[lo].start;
      // Offsets in inner count from the byte after the opening bracket, hence the a + 1 below. A
      // piece trimmed at its end stops where the first trimmed character starts.
      const std::size_t byte_hi = hi < inner.size() ? inner[hi].start : z - a - 1;
      // Turns "mA" into "1 mA", so the unit has a number to follow. Because of the space, a
      // lower-case "v" alone does not match.
      std::string probe = "1 ";
      probe.append(text.substr(a + 1 + byte_lo, byte_hi - byte_lo));
      const auto found = scan_quantities(probe);
      // A piece that yields no quantity or several adds nothing: "3 V 2 A" becomes "1 3 V 2 A",
      // which reads as two.
      if (found.size() == 1) add_kind(found.front().quantity);
    }
  }
  return tags;
}

}  // namespace marl_core::units
