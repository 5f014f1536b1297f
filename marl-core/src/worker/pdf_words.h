#pragma once

// The words of a page with their boxes, for the viewer's selection and for
// figure detection.

#include <expected>
#include <string>
#include <vector>

#include "records/records.h"
#include "worker/pdf_document.h"

namespace marl_core::worker {

// A word being gathered, in page points.
struct WordAccumulator {
  bool pending = false;
  std::string text;
  double left = 0;
  double right = 0;
  double ref_bottom = 0;  // bottom of its first character: the reference line
  double low_bottom = 0;
  double high_top = 0;
  // Where its glyphs' advances end: the next glyph of the word starts there.
  double advance_right = 0;
  // The character index of its last glyph.
  int last_index = -1;
  // The origin of its last glyph, when PDFium gave one.
  bool has_origin = false;
  double origin_x = 0;
  double origin_y = 0;
};

// Ends the pending word, if any: maps its box through the page-to-device
// mapping of a W x H device, divides by W and H, clamps to 0..1 and appends
// it. The accumulator is left empty. A word whose corners cannot be mapped,
// or a zero-sized device, drops the word.
void push_page_box(WordAccumulator& acc, std::vector<records::OcrWordBox>& words,
                   const PdfPage& page, int device_w, int device_h);

inline constexpr std::size_t kMaxPageWords = 6000;

// The words of a loaded page in text order, at most 6000. Words break at
// white space, at gaps and line changes measured against the line height,
// and where text of a clearly other size starts a little apart
// (`PdfTextPage::size_break_between`); a gap is measured between the
// glyphs' advances (a typewriter font's full stop stands far inside its
// cell, yet "1.5" is one word), and the characters of one glyph (a
// ligature) always stay together. A word's box is the union of its glyphs'
// tight boxes. Fails with "Failed to read page text: {}".
std::expected<std::vector<records::OcrWordBox>, std::string> extract_page_words(
    const PdfPage& page);

}  // namespace marl_core::worker
