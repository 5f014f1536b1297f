#pragma once

// Rows of the window's smaller lists that the search side builds: the query
// chips under the search field, the rows of a contents panel, and the rows
// of the duplicate-copy picker. Pure; the caller hands them to the window's
// model (set_rows) on the UI thread.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "query/acronyms.h"
#include "query/parse.h"
#include "ui/api/row_models.h"
#include "records/records.h"

namespace marlpdf::controller {

// A filtered contents list shows at most this many rows.
inline constexpr std::size_t kOutlineFilterRows = 300;

// The chips of `query` (phrases, exclusions, value conditions and hints, in
// the order they appear; empty keys), then the search's explanation chips
// (their dismiss keys; never hints). An empty query without explanation
// chips gives none.
std::vector<ui::QueryChipEntry> build_query_chip_model(
    std::string_view query, const std::vector<marl_core::query::ExplanationChip>& explanations);

// True when `parsed` has no word, phrase, exclusion, value condition or
// hint: the search field then holds nothing to search for.
bool query_is_blank(const marl_core::query::ParsedQuery& parsed);

// The contents rows for `filter`: every entry when the filter is only white
// space; otherwise the entries whose title contains the filter (both
// lower-cased, white space around the filter ignored), at most
// kOutlineFilterRows. Each row keeps its entry's position in the outline.
std::vector<ui::ContentsRow> filter_outline_rows(
    const std::vector<marl_core::records::OutlineEntry>& outline, std::string_view filter);

// One row of the duplicate-copy picker per path, in order: the file name,
// the folder breadcrumb (relative to the home folder) and the path.
std::vector<ui::CopyEntry> copy_picker_rows(const std::vector<std::filesystem::path>& paths);

}  // namespace marlpdf::controller
