#pragma once

// Letters drawn as a base glyph with a separate accent glyph over or under
// it. TeX with its old font encodings draws "ö" as an "o" and a "¨" placed
// over it, and PDFium reads the two as two characters: the spacing accent
// (or a combining mark) and the bare letter. Every reader of a page's
// characters (stored text, words, term boxes) takes such a pair as the one
// composed letter it shows. An accent that sits over or under no letter
// stays a character of its own.

#include <optional>
#include <string>
#include <vector>

#include "text/unicode.h"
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
  bool empty() const { return letters_.empty() && absorbed_.empty(); }

 private:
  std::vector<AccentedLetter> letters_;
  std::vector<int> absorbed_;  // ascending
};

// One character of a page as every reader takes it (stored text, PDFium's
// whole text, words, term boxes).
struct PageChar {
  int index = 0;  // its first character index
  int units = 1;  // the indices it takes: a pair of UTF-16 halves, a letter's span
  int at = 0;     // the index whose box, origin and font are its own
  char32_t ch = 0;  // for an accented letter, the first of `letter->text`
  const AccentedLetter* letter = nullptr;
  // Drawn text of a clearly other size starts here, a little apart from the
  // drawn character just before it, with no white space between
  // (`PdfTextPage::size_break_between`): the two stand in two words.
  bool size_break = false;
};

// The characters of a text page in index order: a character beyond U+FFFF
// as one, a letter with accents drawn apart as the one composed letter (its
// accents given away elsewhere, and the spaces PDFium generated inside its
// word, skipped where they stand), each told whether text of another size
// starts at it.
class PageChars {
 public:
  explicit PageChars(const PdfTextPage& page);
  // Inline: every reader calls it for each character of a page.
  std::optional<PageChar> next();
  const AccentedLetters& accented() const { return accented_; }

 private:
  const PdfTextPage& page_;
  AccentedLetters accented_;
  int count_ = 0;
  int next_ = 0;
  int last_drawn_ = -1;  // `at` of the character before, while it was drawn
  double last_size_ = 0;  // and its font size
};

[[gnu::always_inline]] inline std::optional<PageChar> PageChars::next() {
  while (next_ < count_) {
    const PdfTextPage::Char c = page_.char_at(next_);
    // Most pages have no accented letter: nothing to look up.
    const bool accents = !accented_.empty();
    if (accents && accented_.absorbed(next_)) {
      next_ += c.units;
      continue;
    }
    PageChar p;
    p.index = next_;
    p.units = c.units;
    p.at = next_;
    p.ch = c.ch;
    if (const AccentedLetter* letter = accents ? accented_.starting_at(next_) : nullptr) {
      p.letter = letter;
      p.units = letter->last - next_ + 1;
      p.at = letter->base;
      p.ch = letter->text.front();
    }
    next_ += p.units;
    const bool drawn = p.ch != 0 && p.ch <= 0x10FFFF && !(p.ch >= 0xD800 && p.ch <= 0xDFFF) &&
                       !text::is_white_space(p.ch) && !text::is_control_char(p.ch);
    if (drawn) {
      const double size = page_.font_size(p.at);
      p.size_break =
          last_drawn_ >= 0 && page_.size_break_between(last_drawn_, last_size_, p.at, size);
      last_drawn_ = p.at;
      last_size_ = size;
    } else {
      last_drawn_ = -1;
    }
    return p;
  }
  return std::nullopt;
}

// The whole text of the page as PDFium lays it out (PdfTextPage::all_text,
// with the line breaks PDFium generates), read through PageChars: accented
// letters composed, a space where text of another size starts.
std::string composed_page_text(const PdfTextPage& page);

}  // namespace marl_core::worker
