#pragma once

// The rows of a viewer side's contents panel, filtered by the panel's
// search field. Pure; the caller hands them to the window's model
// (set_rows) on the UI thread.

#include <cstddef>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "ui/api/row_models.h"

namespace marlpdf::controller {

// A filtered contents list shows at most this many rows.
inline constexpr std::size_t kOutlineFilterRows = 300;

// The contents rows for `filter`: every entry when the filter is only white
// space; otherwise the entries whose title contains the filter (both
// lower-cased, white space around the filter ignored), at most
// kOutlineFilterRows. Each row keeps its entry's position in the outline.
std::vector<ui::ContentsRow> filter_outline_rows(
    const std::vector<marl_core::records::OutlineEntry>& outline, std::string_view filter);

}  // namespace marlpdf::controller
