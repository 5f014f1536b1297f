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
#include <vector>

#include "cards/cards.h"
#include "records/records.h"

namespace marl_core::content {

// Where the body of a page's row came from.
enum class PageBody : std::uint8_t {
  Native,              // its own text layer (with any picture-area words)
  OcrText,             // an OCR reading of the whole page
  NativeWithOcrWords,  // read whole, its sound layer kept: the layer, then the words it lacked
};

// What the index holds of the page a result is for.
struct OcrPageBase {
  struct Texts {
    std::string body;  // plain text, as the cards hold it
    std::string context;
    std::string chrome;
    PageBody from = PageBody::Native;
    // For NativeWithOcrWords: the words of that reading (the page's word
    // blob), of which the body ends with those it gained.
    std::vector<records::OcrWordBox> read_words;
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
// (the extractor found its text layer unsound), `ocr_text` (its body is an
// earlier OCR reading) and its body text. OCR reads a page worse than a
// sound text layer does, so a page read whole keeps its text unless it has
// none: no row, no letter or digit, a layer the extractor found unsound, or
// one that looks garbled (text::looks_garbled). An earlier reading is not a
// text layer: a new reading replaces it.
OcrMerge choose_ocr_merge(bool page_exists, bool regions_queued, bool unsound_text, bool ocr_text,
                          std::string_view page_text);

// The page's text layer and the words of `read` that it lacks, each on a
// line of its own after it (the words known from the layer, its section
// heading `context` and running lines `chrome` are left out).
std::string add_missing_words(std::string_view layer, std::string_view context,
                              std::string_view chrome, std::span<const records::OcrWordBox> read);

// Whether the body of an "ocr" page holds a text layer kept by its reading
// (NativeWithOcrWords) rather than that reading's own text, told from the
// words of the reading (the page's word blob): a reading's text holds no
// word the reading did not give. For rows stored before the index told the
// two apart. A layer whose every word the reading also gave reads as the
// reading's text, which it then is in all but word order.
bool body_keeps_a_layer(std::string_view body, std::span<const records::OcrWordBox> read);

// The text layer of a NativeWithOcrWords body: the body without the lines at
// its end that are words of `read` (in their order), the words a reading
// added to it.
std::string text_layer_of(std::string_view body, std::span<const records::OcrWordBox> read);

// Whether a text a reading gives a page takes the place of the page's text:
// not when it has no letter or digit, so a reading of noise keeps the old
// text.
bool replaces_page_text(std::string_view text);

struct OcrPageRows {
  std::uint32_t page_num = 0;
  cards::PageCard card;
  bool from_ocr = true;  // source "ocr", else "native"
  // Of an "ocr" page: its sound text layer was kept (NativeWithOcrWords).
  bool kept_layer = false;
  records::Bytes ocr_boxes_blob;
  // Whether a page that has a row takes the new card (replaces_page_text).
  bool replaces_text = true;
};

// The page merged as choose_ocr_merge says: the OCR text replaces the page's
// text, or the page keeps its text layer and gains the words (boxes) it did
// not already contain. A page queued whole becomes an "ocr" page either way,
// with every OCR word in its word blob; a page whose picture areas were read
// stays "native" and its blob remembers the words it gained. The words an
// earlier reading added to a page's layer give way to this reading's.
OcrPageRows ocr_page_rows(const OcrPageBase& base, const records::OcrPageOutput& output);

}  // namespace marl_core::content
