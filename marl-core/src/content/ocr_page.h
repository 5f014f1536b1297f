#pragma once

// The OCR result of one queued page turned into the page's new rows, given
// what the index holds of the page. The index writes them as they are given
// (db/ocr_page.h).
//
// Pure functions of their arguments, callable from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cards/cards.h"
#include "worker/records.h"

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
};

struct OcrPageRows {
  std::uint32_t page_num = 0;
  cards::PageCard card;
  bool from_ocr = true;  // source "ocr", else "native"
  worker::Bytes ocr_boxes_blob;
  // Whether a page that has a row takes the new card: not when the text has
  // no letter or digit, so a result of noise keeps the old text.
  bool replaces_text = true;
};

// A page read as a whole takes the OCR text and becomes an "ocr" page; a
// native page whose picture areas were read keeps its text and gains the
// words (boxes) it did not already contain, remembered in its word blob.
OcrPageRows ocr_page_rows(const OcrPageBase& base, const worker::OcrPageOutput& output);

// Lower-cased words of at least two characters (runs of alphanumerics).
using KnownWords = std::unordered_set<std::string>;
void add_known_words(std::string_view text, KnownWords& known);

// Advances `remaining` past the next box worth adding and returns it; nothing
// when the boxes are exhausted. A box is worth adding when it has at least
// three alphanumeric characters and fewer than 80% of its words of two or
// more characters are known.
const worker::OcrWordBox* long_word_filter_step(std::span<const worker::OcrWordBox>& remaining,
                                                const KnownWords& known);

}  // namespace marl_core::content
