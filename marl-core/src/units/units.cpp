/*
 * Reads numbers and unit words, converts them to base-unit values and produces alternative
 * spellings of units. A fixed table of lower-case words is the core: base_unit searches it, and
 * lookup_unit first tries to split an SI prefix off the word. parse_value_with_unit joins that
 * lookup with parse_number_prefix to read a whole text, and unit_spelling_variants uses the same
 * two steps to rewrite one. Input that does not fit gives an empty optional, not an exception. The
 * table is constant, so calls do not affect each other.
 */
#include "units/units.h"

#include <array>
#include <charconv>
#include <cmath>

namespace marl_core::units {

// Case decides the meaning: "M" is 10^6 and "m" is 10^-3, so callers must pass the letter as
// written, before any lower-casing. Micro has three accepted forms: "u", the micro sign U+00B5 and
// the Greek mu U+03BC.
std::optional<int> si_prefix_power(char32_t ch) {
  switch (ch) {
    case 'B':
    case 'G':
      return 9;
    case 'K':
    case 'k':
      return 3;
    case 'M':
      return 6;
    case 'm':
      return -3;
    case 'n':
      return -9;
    case 'p':
      return -12;
    case 'u':
    case 0xB5:
    case 0x3BC:
      return -6;
    default:
      return std::nullopt;
  }
}

namespace {

// A number n with this unit is worth n × 10^power × scale in the base unit of its kind. The symbol
// is what gets displayed, and it need not equal the word.
struct BaseUnitRow {
  std::string_view word;
  QuantityKind quantity;
  std::string_view symbol;
  double scale;
  int power;
};

using Q = QuantityKind;
// Durations are counted in days, so an hour is 1/24.
constexpr double kHour = 1.0 / 24.0;

// Words must be stored in lower case, since base_unit lower-cases its input before comparing; a
// row with a capital would never match. That is why the ohm row holds a small omega. Months and
// years are fixed at 30 and 365 days. The power of -2 makes 50 bps equal 0.5 percent.
constexpr std::array kBaseUnits{
    BaseUnitRow{"v", Q::Voltage, "V", 1, 0},
    BaseUnitRow{"a", Q::Current, "A", 1, 0},
    BaseUnitRow{"\u03C9", Q::Resistance, "\u03A9", 1, 0},
    BaseUnitRow{"ohm", Q::Resistance, "\u03A9", 1, 0},
    BaseUnitRow{"ohms", Q::Resistance, "\u03A9", 1, 0},
    BaseUnitRow{"f", Q::Capacitance, "F", 1, 0},
    BaseUnitRow{"h", Q::Inductance, "H", 1, 0},
    BaseUnitRow{"hz", Q::Frequency, "Hz", 1, 0},
    BaseUnitRow{"w", Q::Power, "W", 1, 0},
    BaseUnitRow{"s", Q::Time, "s", 1, 0},
    BaseUnitRow{"sec", Q::Time, "s", 1, 0},
    BaseUnitRow{"c", Q::Temperature, "\u00B0C", 1, 0},
    BaseUnitRow{"\u00B0c", Q::Temperature, "\u00B0C", 1, 0},
    BaseUnitRow{"degc", Q::Temperature, "\u00B0C", 1, 0},
    BaseUnitRow{"$", Q::Usd, "$", 1, 0},
    BaseUnitRow{"usd", Q::Usd, "$", 1, 0},
    BaseUnitRow{"dollar", Q::Usd, "$", 1, 0},
    BaseUnitRow{"dollars", Q::Usd, "$", 1, 0},
    BaseUnitRow{"\u20AC", Q::Eur, "\u20AC", 1, 0},
    BaseUnitRow{"eur", Q::Eur, "\u20AC", 1, 0},
    BaseUnitRow{"euro", Q::Eur, "\u20AC", 1, 0},
    BaseUnitRow{"euros", Q::Eur, "\u20AC", 1, 0},
    BaseUnitRow{"\u00A3", Q::Gbp, "\u00A3", 1, 0},
    BaseUnitRow{"gbp", Q::Gbp, "\u00A3", 1, 0},
    BaseUnitRow{"pound", Q::Gbp, "\u00A3", 1, 0},
    BaseUnitRow{"pounds", Q::Gbp, "\u00A3", 1, 0},
    BaseUnitRow{"\u00A5", Q::Jpy, "\u00A5", 1, 0},
    BaseUnitRow{"jpy", Q::Jpy, "\u00A5", 1, 0},
    BaseUnitRow{"yen", Q::Jpy, "\u00A5", 1, 0},
    BaseUnitRow{"%", Q::Percent, "%", 1, 0},
    BaseUnitRow{"pct", Q::Percent, "%", 1, 0},
    BaseUnitRow{"percent", Q::Percent, "%", 1, 0},
    BaseUnitRow{"bps", Q::Percent, "bps", 1, -2},
    BaseUnitRow{"d", Q::Duration, "days", 1, 0},
    BaseUnitRow{"day", Q::Duration, "days", 1, 0},
    BaseUnitRow{"days", Q::Duration, "days", 1, 0},
    BaseUnitRow{"hr", Q::Duration, "hours", kHour, 0},
    BaseUnitRow{"hrs", Q::Duration, "hours", kHour, 0},
    BaseUnitRow{"hour", Q::Duration, "hours", kHour, 0},
    BaseUnitRow{"hours", Q::Duration, "hours", kHour, 0},
    BaseUnitRow{"wk", Q::Duration, "weeks", 7, 0},
    BaseUnitRow{"wks", Q::Duration, "weeks", 7, 0},
    BaseUnitRow{"week", Q::Duration, "weeks", 7, 0},
    BaseUnitRow{"weeks", Q::Duration, "weeks", 7, 0},
    BaseUnitRow{"mo", Q::Duration, "months", 30, 0},
    BaseUnitRow{"mos", Q::Duration, "months", 30, 0},
    BaseUnitRow{"month", Q::Duration, "months", 30, 0},
    BaseUnitRow{"months", Q::Duration, "months", 30, 0},
    BaseUnitRow{"yr", Q::Duration, "years", 365, 0},
    BaseUnitRow{"yrs", Q::Duration, "years", 365, 0},
    BaseUnitRow{"year", Q::Duration, "years", 365, 0},
    BaseUnitRow{"years", Q::Duration, "years", 365, 0},
};

// SI prefix of a query unit word, by its first character: the page-text
// prefixes, and lower-case b and g for giga as people type them.
std::optional<int> query_prefix_power(char32_t ch) {
  if (ch == 'b' || ch == 'g') return 9;
  return si_prefix_power(ch);
}

// Stops a leading letter from being split off these kinds: "kd" is not read as a thousand days,
// nor "mc" as a thousandth of a degree.
bool takes_no_prefix(QuantityKind q) {
  return q == Q::Temperature || q == Q::Percent || q == Q::Duration;
}

// The en dash U+2013 and the minus sign U+2212 count as signs besides the ASCII characters.
bool is_sign(char32_t ch) { return ch == '+' || ch == '-' || ch == 0x2013 || ch == 0x2212; }

// Separates a sign from a hyphen or range dash: in "(-5" the dash belongs to the number, in "3-5"
// it follows a digit and does not.
bool sign_may_follow(char32_t ch) {
  return text::is_white_space(ch) || ch == '(' || ch == '[' || ch == '=' || ch == ':' || ch == '/';
}

// Keeps the order of first insertion, so the earliest form stays at the front.
void add_unique(std::vector<std::string>& list, std::string value) {
  for (const std::string& s : list) {
    if (s == value) return;
  }
  list.push_back(std::move(value));
}

// The searched string must not be empty: find would then match at pos each time and the loop would
// not advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Converts a decimal number written with ASCII digits and an optional "."
// to the nearest double; a number too large for a double becomes infinity.
double decimal_to_double(const std::string& digits, bool integer_nonzero) {
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ptr;
  // from_chars reports the same error for too large and too small and leaves value untouched, so
  // the integer part decides. 400 nines become infinity; "0." followed by 400 zeros and a 1
  // becomes 0.
  if (ec == std::errc::result_out_of_range) return integer_nonzero ? HUGE_VAL : 0.0;
  if (ec != std::errc()) return 0.0;
  return value;
}

}  // namespace

// Values above 14 read back as Voltage, so a new kind with a higher number needs this bound raised
// too.
QuantityKind quantity_kind_from_byte(std::uint8_t value) {
  return value <= 14 ? static_cast<QuantityKind>(value) : QuantityKind::Voltage;
}

bool is_currency(QuantityKind kind) {
  return kind == Q::Usd || kind == Q::Eur || kind == Q::Gbp || kind == Q::Jpy;
}

double apply_power(double value, int power) {
  if (power > 0) return value * std::pow(10.0, power);
  // Divides by a positive power because 1000 is exact in a double and 0.001 is not; 5 / 1000 is
  // thus rounded once, to the double nearest 0.005.
  if (power < 0) return value / std::pow(10.0, -power);
  return value;
}

// Ignores case and expects the word without prefix or surrounding spaces. The case of a prefix has
// to be judged before calling, as lookup_unit does.
std::optional<BaseUnit> base_unit(std::string_view word) {
  if (word.empty()) return std::nullopt;
  const auto find = [](std::string_view lower) -> std::optional<BaseUnit> {
    for (const BaseUnitRow& row : kBaseUnits) {
      if (row.word == lower) return BaseUnit{row.scale, row.power, row.quantity, row.symbol};
    }
    return std::nullopt;
  };
  // Query words are checked against this table many times per search; plain
  // ASCII words are lower-cased on the stack (no ASCII unit word is longer
  // than 7 bytes).
  char buffer[8];
  // A word longer than the buffer starts with false, so the loop below does not run and cannot
  // write past the end.
  bool ascii = word.size() <= sizeof buffer;
  for (std::size_t i = 0; ascii && i < word.size(); ++i) {
    const char c = word[i];
    if (static_cast<unsigned char>(c) >= 0x80)
      ascii = false;
    else
      buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  if (ascii) return find(std::string_view(buffer, word.size()));
  // Needed for symbols such as "Ω", which has to become "ω" to match its row.
  return find(text::to_lower(word));
}

// The prefix split comes first and the whole word is the fallback. "mA" splits into m and A,
// giving power -3. "pct" starts with a prefix letter too, but "ct" is no unit, so the whole word
// is looked up and found as percent. The entire word must match, so trailing characters give
// nothing.
std::optional<UnitMatch> lookup_unit(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::size_t first_len = 1;
  const char32_t first = text::decode_at(word, 0, first_len);
  if (const auto prefix = query_prefix_power(first)) {
    if (const auto unit = base_unit(word.substr(first_len));
        unit && !takes_no_prefix(unit->quantity)) {
      int power = *prefix;
      // A small m before hertz or money is read as mega or million: "5mHz" is 5e6 Hz and "5m$" is
      // 5e6 dollars.
      if (first == 'm' && (unit->quantity == Q::Frequency || is_currency(unit->quantity))) {
        power = 6;
      }
      // Comes after the change of m to 6, so it refuses just the remaining small prefixes, as in
      // "n$" or "u$".
      if (is_currency(unit->quantity) && power < 0) return std::nullopt;
      return UnitMatch{first_len, unit->scale, power + unit->power, unit->quantity, unit->symbol};
    }
  }
  if (const auto unit = base_unit(word)) {
    return UnitMatch{0, unit->scale, unit->power, unit->quantity, unit->symbol};
  }
  return std::nullopt;
}

// The power of bps is part of the unit and not a prefix, so its symbol is returned as it stands.
// Other powers without a case, 0 among them, give the symbol alone.
std::string unit_display(int power, std::string_view symbol) {
  if (symbol == "bps") return std::string(symbol);
  std::string_view prefix;
  switch (power) {
    case -12:
      prefix = "p";
      break;
    case -9:
      prefix = "n";
      break;
    case -6:
      prefix = "\u00B5";
      break;
    case -3:
      prefix = "m";
      break;
    case 3:
      prefix = "k";
      break;
    case 6:
      prefix = "M";
      break;
    case 9:
      prefix = "G";
      break;
    default:
      break;
  }
  std::string out(prefix);
  out.append(symbol);
  return out;
}

// Reads a number that starts exactly at index; start and end in the result are character indexes,
// end being just past the last digit. "1,000.5 V" from index 0 gives 1000.5 with end 7. The
// character before index is examined as well, so callers must pass the whole character list and
// not a cut-off tail.
std::optional<NumberRead> parse_number_prefix(const std::vector<text::CharAt>& chars,
                                              std::size_t index) {
  const std::size_t n = chars.size();
  if (index >= n) return std::nullopt;
  const auto at = [&](std::size_t i) { return chars[i].ch; };
  bool negative = false;
  std::size_t i = index;
  if (is_sign(at(index))) {
    if (index > 0 && !sign_may_follow(at(index - 1))) return std::nullopt;
    // The digit must follow the sign directly; "- 5" is no negative number.
    if (index + 1 >= n || !text::is_ascii_digit(at(index + 1))) return std::nullopt;
    // Each accepted sign other than plus negates, dashes included.
    negative = at(index) != '+';
    i = index + 1;
  } else if (text::is_ascii_digit(at(index))) {
    if (index > 0) {
      const char32_t p = at(index - 1);
      if (text::is_word_char(p)) return std::nullopt;
      // Prevents starting in the middle of a number: in "3.3" the second 3 follows a point that
      // itself follows a digit. In " .5" a space precedes the point, so the 5 is accepted, as 5.
      if ((p == '.' || p == ',') && index >= 2 && text::is_word_char(at(index - 2))) {
        return std::nullopt;
      }
    }
  } else {
    return std::nullopt;
  }

  std::string digits;
  const auto digit_run = [&](std::size_t from) {
    std::size_t j = from;
    while (j < n && text::is_ascii_digit(at(j))) ++j;
    return j;
  };
  const auto take = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) digits.push_back(static_cast<char>(at(k)));
  };
  std::size_t end = digit_run(i);
  take(i, end);
  bool integer_nonzero = digits.find_first_not_of('0') != std::string::npos;
  // Consumes groups of thousands and at most one decimal part. "1,234,567.8" takes two comma
  // groups, then the point, and stops. A comma before any other number of digits is a decimal
  // comma, so "1,5" is 1.5. A point is decimal even before three digits: "1.000,5" gives 1 and
  // ends at the comma.
  while (end < n) {
    const char32_t sep = at(end);
    if (sep != ',' && sep != '.') break;
    const std::size_t run_end = digit_run(end + 1);
    const std::size_t run = run_end - (end + 1);
    // A separator without a digit after it stays outside the number, as in "5." or "1..2".
    if (run == 0) break;
    if (sep == ',' && run == 3) {
      take(end + 1, run_end);
      // Grouped digits belong to the integer part, so the flag has to follow them: "0,500" starts
      // with a zero but reads as 500.
      if (!integer_nonzero) integer_nonzero = digits.find_first_not_of('0') != std::string::npos;
      end = run_end;
      continue;
    }
    digits.push_back('.');
    take(end + 1, run_end);
    end = run_end;
    break;
  }
  double value = decimal_to_double(digits, integer_nonzero);
  if (negative) value = -value;
  return NumberRead{value, index, end};
}

// The number and unit must fill the text. "5mA" gives 0.005 with the label "5 mA", while "5 mA"
// gives nothing, because the space reaches lookup_unit as part of the word. With a leading
// currency sign, "$5k" gives 5000 and the label "5 k$".
std::optional<ParsedValue> parse_value_with_unit(std::string_view text) {
  const std::vector<text::CharAt> chars = text::decode_chars(text);
  if (chars.empty()) return std::nullopt;
  const auto number_text = [&](const NumberRead& num) {
    const std::size_t a = text::char_offset(chars, num.start, text.size());
    const std::size_t b = text::char_offset(chars, num.end, text.size());
    return std::string(text.substr(a, b - a));
  };
  const char32_t first = chars[0].ch;
  QuantityKind currency{};
  std::string_view symbol;
  switch (first) {
    case '$':
      currency = Q::Usd, symbol = "$";
      break;
    case 0x20AC:
      currency = Q::Eur, symbol = "\u20AC";
      break;
    case 0xA3:
      currency = Q::Gbp, symbol = "\u00A3";
      break;
    case 0xA5:
      currency = Q::Jpy, symbol = "\u00A5";
      break;
    default:
      break;
  }
  // An empty symbol means no currency sign was found; the currency variable then holds just its
  // default. The number must start right after the sign, and "$-5" fails because a minus may not
  // follow "$".
  if (!symbol.empty()) {
    const auto num = parse_number_prefix(chars, 1);
    if (!num) return std::nullopt;
    int power = 0;
    if (num->end < chars.size()) {
      // One multiplier letter may follow and nothing after it: "$5m" is five million, "$5bn" is
      // refused.
      if (num->end + 1 != chars.size()) return std::nullopt;
      switch (chars[num->end].ch) {
        case 'B':
        case 'G':
        case 'b':
        case 'g':
          power = 9;
          break;
        case 'K':
        case 'k':
          power = 3;
          break;
        case 'M':
        case 'm':
          power = 6;
          break;
        default:
          return std::nullopt;
      }
    }
    return ParsedValue{apply_power(num->value, power), currency,
                       number_text(*num) + " " + unit_display(power, symbol)};
  }
  const auto num = parse_number_prefix(chars, 0);
  if (!num) return std::nullopt;
  const std::size_t rest_at = text::char_offset(chars, num->end, text.size());
  // When the number ends the text the rest is empty and no unit is found, so a bare "5" gives
  // nothing.
  const auto unit = lookup_unit(text.substr(rest_at));
  if (!unit) return std::nullopt;
  double value = apply_power(num->value, unit->power);
  if (unit->scale != 1.0) value *= unit->scale;
  return ParsedValue{value, unit->quantity,
                     number_text(*num) + " " + unit_display(unit->power, unit->symbol)};
}

bool is_known_unit(std::string_view text) { return lookup_unit(text).has_value(); }

// The first form is the word as given. "10uF" yields "10uF", "10 uF", "10μF" and "10 μF", the mu
// being U+03BC.
std::optional<std::vector<std::string>> unit_spelling_variants(std::string_view word) {
  std::string number;
  std::string_view unit_part = word;
  // A number can only start with a digit or a sign character.
  const bool may_have_number =
      !word.empty() && ((word[0] >= '0' && word[0] <= '9') || word[0] == '+' || word[0] == '-' ||
                        static_cast<unsigned char>(word[0]) == 0xE2);
  // The byte 0xE2 in the test above begins the UTF-8 forms of the en dash and minus sign. For
  // other words decoding is skipped, and the empty list makes the number step below return
  // nothing.
  const std::vector<text::CharAt> chars =
      may_have_number ? text::decode_chars(word) : std::vector<text::CharAt>{};
  if (const auto num = parse_number_prefix(chars, 0)) {
    const std::size_t end = text::char_offset(chars, num->end, word.size());
    number = std::string(word.substr(0, end));
    unit_part = word.substr(end);
  }
  const auto unit = lookup_unit(unit_part);
  if (!unit) return std::nullopt;
  // No table row has a power of -6 itself, so this value means a micro prefix was split off.
  const bool micro = unit->power == -6;
  const bool resistance = unit->quantity == Q::Resistance;
  // Without a number there is no spacing to vary, so only units with a second symbol or prefix
  // spelling go on: "mA" stops here, "kohm" continues.
  if (number.empty() && !resistance && !micro) return std::nullopt;

  const std::string_view written_prefix = unit_part.substr(0, unit->prefix_len);
  std::vector<std::string> prefixes{std::string(written_prefix)};
  if (micro) prefixes.emplace_back(written_prefix == "u" ? "\u03BC" : "u");
  const std::string_view written_symbol = unit_part.substr(unit->prefix_len);
  std::vector<std::string> symbols{std::string(written_symbol)};
  if (resistance) {
    // Both the Greek omega U+03A9 and the ohm sign U+2126 get "ohm" as partner; any written word
    // gets U+03A9.
    symbols.emplace_back(written_symbol == "\u03A9" || written_symbol == "\u2126" ? "ohm"
                                                                                  : "\u03A9");
  }
  std::vector<std::string> forms;
  for (const std::string& p : prefixes) {
    for (const std::string& s : symbols) {
      add_unique(forms, number + p + s);
      if (!number.empty()) add_unique(forms, number + " " + p + s);
    }
  }
  // Two prefixes, two symbols and two spacings give at most 8 forms, so the cap matters once a
  // list above grows.
  if (forms.size() > 8) forms.resize(8);
  if (forms.size() < 2) return std::nullopt;
  return forms;
}

// Lists the text with look-alike characters exchanged: Greek mu to micro sign, omega to ohm sign,
// then both. "10 μΩ" typed with Greek letters gives four forms; a text with neither letter gives
// itself alone.
std::vector<std::string> fold_unit_symbols(std::string_view text) {
  std::vector<std::string> forms{std::string(text)};
  std::string micro = replace_all(text, "\u03BC", "\u00B5");
  std::string ohm = replace_all(text, "\u03A9", "\u2126");
  // Built from micro, so it has to be computed before micro is moved into the list.
  std::string both = replace_all(micro, "\u03A9", "\u2126");
  add_unique(forms, std::move(micro));
  add_unique(forms, std::move(ohm));
  add_unique(forms, std::move(both));
  return forms;
}

// Spellings are in lower case, so they suit comparison with lower-cased text. In that form "m"
// stands for milli and mega alike, which is why the prefix list has no separate mega.
std::vector<std::string> unit_spellings_for_kind(QuantityKind kind) {
  static constexpr std::array<std::string_view, 8> kPrefixes{"",       "p", "n", "u",
                                                             "\u03BC", "m", "k", "g"};
  const auto prefixed = [](std::initializer_list<std::string_view> symbols, bool bare) {
    std::vector<std::string> out;
    for (const std::string_view p : kPrefixes) {
      if (p.empty() && !bare) continue;
      for (const std::string_view s : symbols) out.push_back(std::string(p) + std::string(s));
    }
    return out;
  };
  switch (kind) {
    case Q::Current:
      // The bare "a" is left out, since it is also an English word; "ma", "ua" and the other
      // prefixed forms remain.
      return prefixed({"a"}, false);
    case Q::Resistance:
      return prefixed({"\u03C9", "ohm", "ohms"}, true);
    case Q::Capacitance:
      return prefixed({"f"}, true);
    case Q::Inductance:
      return prefixed({"h"}, true);
    case Q::Frequency:
      return prefixed({"hz"}, true);
    case Q::Power:
      return prefixed({"w"}, true);
    case Q::Time:
      // Bare "s" and "sec" are left out here, so plain seconds have no spelling in the result.
      return prefixed({"s", "sec"}, false);
    case Q::Temperature:
      return {"c", "degc"};
    case Q::Usd:
      return {"usd", "dollar", "dollars"};
    case Q::Eur:
      return {"eur", "euro", "euros"};
    case Q::Gbp:
      return {"gbp", "pound", "pounds"};
    case Q::Jpy:
      return {"jpy", "yen"};
    case Q::Percent:
      return {"percent", "percentage", "pct", "bps"};
    case Q::Duration:
      return {"hr",    "hrs", "hour", "hours", "day",    "days", "wk",  "wks",  "week",
              "weeks", "mo",  "mos",  "month", "months", "yr",   "yrs", "year", "years"};
    case Q::Voltage:
    default:
      return prefixed({"v"}, true);
  }
}

}  // namespace marl_core::units
