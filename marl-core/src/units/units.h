#pragma once

// Units and values as users write them in query words: "50mA", "2.2uF",
// "$5k", "2weeks". Values are expressed in the base unit of their quantity
// (volts, amperes, ohms, ... days for durations). All functions are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode.h"

namespace marl_core::units {

enum class QuantityKind : std::uint8_t {
  Voltage = 0,
  Current = 1,
  Resistance = 2,
  Capacitance = 3,
  Inductance = 4,
  Frequency = 5,
  Power = 6,
  Time = 7,
  Temperature = 8,
  Usd = 9,
  Eur = 10,
  Gbp = 11,
  Jpy = 12,
  Percent = 13,
  Duration = 14,
};

// Any byte outside 0..14 reads as Voltage.
QuantityKind quantity_kind_from_byte(std::uint8_t value);
bool is_currency(QuantityKind kind);

// Power of ten of an SI prefix letter standing before a unit in page text
// (B and G giga, k and K kilo, M mega, m milli, u and mu micro, n nano,
// p pico). Lower-case b and g are not prefixes there: "5 g" is grams.
std::optional<int> si_prefix_power(char32_t ch);

// A base unit word ("v", "ohm", "hours", ...).
struct BaseUnit {
  double scale = 1.0;  // base units per unit
  int power = 0;       // power of ten belonging to the unit itself (bps: -2)
  QuantityKind quantity = QuantityKind::Voltage;
  std::string_view symbol;  // static display symbol ("V", "Ω", "hours")
};

// A unit word with its optional SI prefix.
struct UnitMatch {
  std::size_t prefix_len = 0;  // bytes of the prefix as written
  double scale = 1.0;
  int power = 0;  // prefix power plus the unit's own power
  QuantityKind quantity = QuantityKind::Voltage;
  std::string_view symbol;
};

// A value read from a query word.
struct ParsedValue {
  double value = 0.0;  // in the base unit
  QuantityKind quantity = QuantityKind::Voltage;
  std::string text;  // display text: "50 mA", "2.2 µF", "5 k$"
};

// A number found at a character index; `start`/`end` are character indexes.
struct NumberRead {
  double value = 0.0;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Case-insensitive (full lower-case) lookup of a base unit word.
std::optional<BaseUnit> base_unit(std::string_view word);

// A unit word: prefix and unit and nothing else ("mA", "kΩ", "mhz", "bps").
std::optional<UnitMatch> lookup_unit(std::string_view word);

// Display form of a unit: the prefix of `power` (p n µ m k M G) before the
// symbol; "bps" stays as it is.
std::string unit_display(int power, std::string_view symbol);

// Reads a number starting at character index `index` of `chars`.
std::optional<NumberRead> parse_number_prefix(const std::vector<text::CharAt>& chars,
                                              std::size_t index);

// A whole query word made of a number and a unit, without a space between.
std::optional<ParsedValue> parse_value_with_unit(std::string_view text);

bool is_known_unit(std::string_view text);

// value times 10^power; a negative power divides by 10^-power so that 2.2 with
// power -6 gives the nearest double to 2.2e-6.
double apply_power(double value, int power);

// The written forms (2 to 8, no repeats) under which a quantity word such as
// "10uF" can stand in text, or nothing when the word is no quantity word.
std::optional<std::vector<std::string>> unit_spelling_variants(std::string_view word);

// The text, then its forms with µ for μ, with Ω (ohm sign) for Ω, and with
// both; a form equal to an earlier one is left out. 1 to 4 forms.
std::vector<std::string> fold_unit_symbols(std::string_view text);

// Lower-case spellings under which values of a quantity appear as single
// index tokens ("ma", "kohm", "mhz").
std::vector<std::string> unit_spellings_for_kind(QuantityKind kind);

}  // namespace marl_core::units
