#pragma once

// Page cards: the indexed form of every page (body without running headers and
// footers, section context, chrome, tags, kind), and the figure, acronym and
// title helpers the index calls while it stores a document.
//
// Every function here is a pure function of its arguments: no I/O, no shared
// state, callable from any thread, and none of them fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/records.h"

namespace marl_core::cards {

// Stored as the integer pages_meta.kind. Readers map stored values of 6 or
// more to Text (see page_kind_from_stored).
enum class PageKind : std::uint8_t {
  Text = 0,
  Table = 1,
  Drawing = 2,
  Contents = 3,
  NearlyEmpty = 4,
  References = 5,
};

// The kind of a stored integer; values outside 0..5 read as Text.
PageKind page_kind_from_stored(std::int64_t value);

struct PageCard {
  std::string body;     // page text without the chrome lines, trimmed
  std::string context;  // first line: breadcrumb (" › "); further lines: captions
  std::string chrome;   // running header and footer lines of the page
  std::string tags;     // tag words separated by single spaces
  PageKind kind = PageKind::Text;
  friend bool operator==(const PageCard&, const PageCard&) = default;
};

// One page of a document as handed to the card builder: (page number, text).
using DocumentPage = std::pair<std::uint32_t, std::string>;

struct DocumentCards {
  std::vector<std::string> chrome_keys;  // sorted; stored one key per line
  std::vector<PageCard> cards;           // one per input page, input order
  std::optional<std::string> title;      // first heading of the first page
};

// Cards every page of a document, in input order. The context of a page comes
// from the outline when it has entries, otherwise from the headings found in
// the page texts.
DocumentCards build_page_contexts(std::span<const DocumentPage> pages,
                                  std::span<const records::OutlineEntry> outline);

// Cards one page whose text was replaced (OCR result, carried OCR text): the
// body loses the lines matching the chrome keys; the given context and chrome
// are carried over unchanged.
PageCard build_page_card(std::string_view text, std::span<const std::string> chrome_keys,
                         std::string_view context, std::string_view chrome);

// An abbreviation and the long form the document defines for it.
struct AcronymPair {
  std::string short_form;
  std::string long_form;
  friend bool operator==(const AcronymPair&, const AcronymPair&) = default;
};

// The acronym definitions found in the page bodies of one document (page order).
std::vector<AcronymPair> extract_acronyms(std::span<const std::string> bodies);

// --- Figures --------------------------------------------------------------

// One figure of a page, stored as one row of the figures table.
struct FigureRow {
  std::string label;
  std::string caption;
  std::string text;
  records::NormRect rect;
  friend bool operator==(const FigureRow&, const FigureRow&) = default;
};

// True exactly for "image", "chart", "table", "formula" and "algorithm".
bool is_figure_region_label(std::string_view label);

// Relabels plot-like "image" and "table" boxes as "chart", judged from the
// page's section line (first context line) and caption lines (further lines).
void is_datasheet_plot(std::vector<records::FigureBox>& boxes, std::string_view section_line,
                       std::span<const std::string> caption_lines);

// One row per region box, ordered by top edge (stable), each with a caption
// taken from a nearby title box or else from the page's caption lines.
std::vector<FigureRow> build_figure_text(std::span<const records::FigureBox> boxes,
                                         std::span<const std::string> caption_lines);

// The page's new tags text: the old words, each once, plus the words of each
// figure label (labels: the page's distinct box labels, first appearance order).
std::string canonical_figure_kind(std::string_view tags, std::span<const std::string> labels);

// The text of the page's figure column: per row its caption, text, the label
// spellings used in the document and the quantity kinds, at most 4000 chars.
// `pages`: every page of the same file, (page number, body), page order.
std::string figure_tags_text(std::span<const FigureRow> rows, std::span<const DocumentPage> pages);

// --- Document facts -------------------------------------------------------

// Whether a PDF's Title entry is a real title rather than a file name or a
// tool's placeholder.
bool is_usable_pdf_title(std::string_view title);

}  // namespace marl_core::cards
