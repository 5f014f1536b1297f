#pragma once

// The OCR result of one queued page turned into the page's new rows, given
// what the index holds of the page. The index writes them as they are given
// (db/ocr_page.h).
//
// Pure functions of their arguments, callable from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/cards.h"
#include "records/records.h"

namespace marl_core::content {

// What the index holds of the page a result is for.
struct OcrPageBase {
  struct Texts {
    std::string body;  // plain text, as the cards hold it
    std::string context;
    std::string chrome;
  };
  std::vector<std::string> chrome_keys;  // the file's
  std::optional<Texts> page;             // none: the page has no row yet
  bool regions_queued = false;           // only the page's picture areas were read
  bool unsound_text = false;             // the extractor found the page's text layer unsound
};

// How an OCR result meets the text a page already has.
enum class OcrMerge {
  Replace,          // the OCR text becomes the page's text: an "ocr" page
  AddMissingWords,  // the page keeps its text and gains the OCR words it lacks
};

// The choice for one page: `page_exists` (the page has a row),
// `regions_queued` (only picture regions of it were queued), `unsound_text`
// (the extractor found its text layer unsound) and its body text. OCR reads
// a page worse than a sound text layer does, so a page read whole keeps its
// text unless it has none: no row, no letter or digit, a layer the extractor
// found unsound, or one that looks garbled (text::looks_garbled).
OcrMerge choose_ocr_merge(bool page_exists, bool regions_queued, bool unsound_text,
                          std::string_view page_text);

struct OcrPageRows {
  std::uint32_t page_num = 0;
  cards::PageCard card;
  bool from_ocr = true;  // source "ocr", else "native"
  records::Bytes ocr_boxes_blob;
  // Whether a page that has a row takes the new card: not when the text has
  // no letter or digit, so a result of noise keeps the old text.
  bool replaces_text = true;
};

// The page merged as choose_ocr_merge says: the OCR text replaces the page's
// text, or the page keeps its text and gains the words (boxes) it did not
// already contain. A page queued whole becomes an "ocr" page either way,
// with every OCR word in its word blob; a page whose picture areas were read
// stays "native" and its blob remembers the words it gained.
OcrPageRows ocr_page_rows(const OcrPageBase& base, const records::OcrPageOutput& output);

}  // namespace marl_core::content
