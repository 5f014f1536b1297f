/*
 * Builds the chip rows from a fresh parse of the query text followed by the explanations handed
 * in, and tells whether a parsed query is empty. Both functions depend on their arguments alone.
 */
#include "controller/search/query_chips.h"

#include "query/chips.h"

namespace marlpdf::controller {

namespace query = marl_core::query;

namespace {

QString qstr(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

std::vector<ui::QueryChipEntry> build_query_chip_model(
    std::string_view text, const std::vector<query::ExplanationChip>& explanations) {
  std::vector<ui::QueryChipEntry> rows;
  // Parsed chips take their hint flag from the parser's result and carry an empty key, which sets
  // them apart from explanation chips.
  for (const auto& chip : query::build_query_chips(query::parse_query(text)))
    rows.push_back(ui::QueryChipEntry{QString(), qstr(chip.label), qstr(chip.text), chip.is_hint});
  for (const auto& chip : explanations)
    rows.push_back(ui::QueryChipEntry{qstr(chip.key), qstr(chip.label), qstr(chip.text), false});
  return rows;
}

bool query_is_blank(const query::ParsedQuery& parsed) {
  return parsed.terms.empty() && parsed.phrases.empty() && parsed.exclusions.empty() &&
         parsed.ranges.empty() && parsed.hints.empty();
}

}  // namespace marlpdf::controller
