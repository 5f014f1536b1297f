/*
 * Turns parsed queries, document outlines and file paths into row values for the window. Nothing
 * is kept between calls; each builder returns a fresh vector in the order of its input.
 */
#include "controller/search/list_models.h"

#include "controller/library/library.h"
#include "indexer/roots.h"
#include "query/chips.h"
#include "text/unicode.h"

namespace marlpdf::controller {

namespace query = marl_core::query;
namespace text = marl_core::text;

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qstr(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

std::vector<ui::QueryChipEntry> build_query_chip_model(
    std::string_view text, const std::vector<query::ExplanationChip>& explanations) {
  std::vector<ui::QueryChipEntry> rows;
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

std::vector<ui::ContentsRow> filter_outline_rows(
    const std::vector<marl_core::records::OutlineEntry>& outline, std::string_view filter) {
  // " Match " becomes "match"; a filter of white space becomes empty, which turns off both the
  // test and the cap below.
  const std::string needle = text::to_lower(text::trim(filter));
  std::vector<ui::ContentsRow> rows;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const auto& entry = outline[i];
    if (!needle.empty()) {
      // Tested before the title, so the scan stops at the first entry after the list is full.
      if (rows.size() >= kOutlineFilterRows) break;
      if (text::to_lower(entry.title).find(needle) == std::string::npos) continue;
    }
    // The index is the outline position, not the row number: if entry 0 is filtered out, the first
    // row can carry 1.
    rows.push_back(ui::ContentsRow{qstr(entry.title), entry.depth, static_cast<int>(i),
                                   static_cast<int>(entry.page)});
  }
  return rows;
}

std::vector<ui::CopyEntry> copy_picker_rows(const std::vector<std::filesystem::path>& paths) {
  const auto& home = marl_core::indexer::home_folder_record();
  std::vector<ui::CopyEntry> rows;
  rows.reserve(paths.size());
  for (const auto& path : paths) {
    ui::LibraryEntry row = library::library_row(path, home, false);
    rows.push_back(ui::CopyEntry{row.name, row.folder, row.path});
  }
  return rows;
}

}  // namespace marlpdf::controller
