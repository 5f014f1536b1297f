#pragma once

// Page cards: the indexed form of every page (body without running headers and
// footers, section context, chrome, tags, kind), and the acronym and title
// helpers the index calls while it stores a document. The figure steps are in
// figures.h.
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
std::vector<AcronymPair> extract_acronyms(std::span<const std::string_view> bodies);
std::vector<AcronymPair> extract_acronyms(std::span<const std::string> bodies);

// --- Document facts -------------------------------------------------------

// Whether a PDF's Title entry is a real title rather than a file name or a
// tool's placeholder.
bool is_usable_pdf_title(std::string_view title);

}  // namespace marl_core::cards
