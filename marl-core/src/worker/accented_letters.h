#pragma once

// Letters drawn as a base glyph with a separate accent glyph over or under
// it. TeX with its old font encodings draws "ö" as an "o" and a "¨" placed
// over it, and PDFium reads the two as two characters: the spacing accent
// (or a combining mark) and the bare letter. Every reader of a page's
// characters (stored text, words, term boxes) takes such a pair as the one
// composed letter it shows. An accent that sits over or under no letter
// stays a character of its own.

#include <string>
#include <vector>

#include "worker/pdf_document.h"

namespace marl_core::worker {

struct AccentedLetter {
  // The page's character indices the letter takes, first to last: the
  // letter, the accents next to it and the spaces PDFium generated between
  // them.
  int first = 0;
  int last = 0;
  int base = 0;         // the index of the letter itself
  std::u32string text;  // the letter with its accents, composed (NFC)
  // The letter's own tight box, in page points.
  double base_left = 0, base_right = 0, base_bottom = 0, base_top = 0;
  // The box covering the letter and its accents.
  double left = 0, right = 0, bottom = 0, top = 0;
};

class AccentedLetters {
 public:
  // The accented letters of a text page, in index order.
  static AccentedLetters find(const PdfTextPage& page);

  // The letter whose characters begin at `index`, or nullptr. Callers walk
  // the page's characters in order and skip to `last + 1` after one.
  const AccentedLetter* starting_at(int index) const;
  // Whether the character at `index` is an accent that PDFium gave away
  // from its letter, with other characters between: it is read with the
  // letter and skipped where it stands.
  bool absorbed(int index) const;
  bool empty() const { return letters_.empty(); }

 private:
  std::vector<AccentedLetter> letters_;
  std::vector<int> absorbed_;  // ascending
};

// The whole text of the page as PDFium lays it out (PdfTextPage::all_text),
// its accented letters composed.
std::string composed_page_text(const PdfTextPage& page);

}  // namespace marl_core::worker
