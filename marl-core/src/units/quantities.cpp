#include "units/quantities.h"

namespace marl_core::units {

std::vector<Quantity> scan_quantities(std::string_view) { return {}; }
std::vector<std::string_view> quantity_tags_for_text(std::string_view) { return {}; }
std::vector<std::string_view> quantity_tag_words(QuantityKind) { return {}; }
std::optional<TextUnitMatch> match_text_unit(const std::vector<TextChar>&, std::size_t, bool,
                                             bool) {
  return std::nullopt;
}
std::optional<TextUnitMatch> unit_after_number(const std::vector<TextChar>&, std::size_t) {
  return std::nullopt;
}
std::optional<WordMultiplier> number_word_multiplier(const std::vector<TextChar>&, std::size_t) {
  return std::nullopt;
}
std::optional<std::size_t> range_separator_at(const std::vector<TextChar>&, std::size_t, bool) {
  return std::nullopt;
}
std::optional<Quantity> parse_value_list(const std::vector<TextChar>&, std::size_t, std::size_t,
                                         int) {
  return std::nullopt;
}

}  // namespace marl_core::units
