#pragma once

// The query chips under the search field, and whether the field holds
// anything to search for. Pure; the caller hands the rows to the window's
// model (set_rows) on the UI thread.

#include <string_view>
#include <vector>

#include "query/acronyms.h"
#include "query/parse.h"
#include "ui/api/row_models.h"

namespace marlpdf::controller {

// The chips of `query` (phrases, exclusions, value conditions and hints, in
// the order they appear; empty keys), then the search's explanation chips
// (their dismiss keys; never hints). An empty query without explanation
// chips gives none.
std::vector<ui::QueryChipEntry> build_query_chip_model(
    std::string_view query, const std::vector<marl_core::query::ExplanationChip>& explanations);

// True when `parsed` has no word, phrase, exclusion, value condition or
// hint: the search field then holds nothing to search for.
bool query_is_blank(const marl_core::query::ParsedQuery& parsed);

}  // namespace marlpdf::controller
