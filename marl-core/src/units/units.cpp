#include "units/units.h"

namespace marl_core::units {

QuantityKind quantity_kind_from_byte(std::uint8_t value) {
  return value <= 14 ? static_cast<QuantityKind>(value) : QuantityKind::Voltage;
}
bool is_currency(QuantityKind kind) {
  return kind == QuantityKind::Usd || kind == QuantityKind::Eur || kind == QuantityKind::Gbp ||
         kind == QuantityKind::Jpy;
}
std::optional<BaseUnit> base_unit(std::string_view) { return std::nullopt; }
std::optional<UnitMatch> lookup_unit(std::string_view) { return std::nullopt; }
std::string unit_display(int, std::string_view symbol) { return std::string(symbol); }
std::optional<NumberRead> parse_number_prefix(const std::vector<TextChar>&, std::size_t) {
  return std::nullopt;
}
std::optional<ParsedValue> parse_value_with_unit(std::string_view) { return std::nullopt; }
bool is_known_unit(std::string_view text) { return lookup_unit(text).has_value(); }
std::optional<std::vector<std::string>> unit_spelling_variants(std::string_view) {
  return std::nullopt;
}
std::vector<std::string> fold_unit_symbols(std::string_view text) { return {std::string(text)}; }
std::vector<std::string> unit_spellings_for_kind(QuantityKind) { return {}; }

}  // namespace marl_core::units
