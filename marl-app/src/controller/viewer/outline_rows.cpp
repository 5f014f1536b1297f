/*
 * One pass over the outline turns the entries that pass the filter into rows, in outline order.
 */
#include "controller/viewer/outline_rows.h"

#include <string>

#include "text/unicode.h"

namespace marlpdf::controller {

namespace text = marl_core::text;

std::vector<ui::ContentsRow> filter_outline_rows(
    const std::vector<marl_core::records::OutlineEntry>& outline, std::string_view filter) {
  const std::string needle = text::to_lower(text::trim(filter));
  std::vector<ui::ContentsRow> rows;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const auto& entry = outline[i];
    if (!needle.empty()) {
      // The cap applies only under a filter; an unfiltered list is never cut.
      if (rows.size() >= kOutlineFilterRows) break;
      if (text::to_lower(entry.title).find(needle) == std::string::npos) continue;
    }
    // i counts skipped entries too, so the row still leads back to its entry.
    rows.push_back(ui::ContentsRow{QString::fromStdString(entry.title), entry.depth,
                                   static_cast<int>(i), static_cast<int>(entry.page)});
  }
  return rows;
}

}  // namespace marlpdf::controller
