#pragma once

// The order in which the words of a region read: lines top to bottom, and
// where lines stand in text columns, one column after the other.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "layout/word_text.h"
#include "records/records.h"

namespace marl_core::layout {

// The lines of the listed words as the page reads them. Lines go top to
// bottom, each left to right; but where consecutive lines stand in two text
// columns (a white strip down them at least two characters wide, that no
// word of those lines covers, with words on both sides in two lines at
// least, and the words with letters of each side at least twenty characters
// wide), the lines of the
// left column come first, then those of the right, each column read the
// same way in turn. A line across the strip (a title over both columns)
// ends the columns above it. Columns that form a table are its columns, not
// text columns: a table reads row by row.
std::vector<Line> reading_lines(std::span<const records::OcrWordBox> words,
                                std::span<const std::size_t> indices);

// A word as the text of OCR words reads it: the text of the words `first`
// to `first + count - 1`, one word, or the parts of a word hyphenated at a
// line end joined (text::joined_at_line_end), each part keeping its box.
struct ReadWord {
  std::string text;
  std::size_t first = 0;
  std::size_t count = 1;
};

// The words of `words`, taken in the order given (the order they read), as
// their text reads: a word that ends a line (of reading_lines over all of
// them) and the word after it, which begins the next line, are one word
// when text::joined_at_line_end joins them.
std::vector<ReadWord> read_words(std::span<const records::OcrWordBox> words);

// Words read by OCR, in the order they read (reading_lines over all of
// them, line after line), and their text: each word one space from the next,
// at a line's end too, except that the parts of a word hyphenated at a line
// end join as read_words joins them (the words keep their boxes). The order the words were found in (the detector's,
// row by row across the page) counts for nothing, so a page's stored text,
// the order of its stored words and a copy of it read the columns alike.
struct OcrReading {
  std::vector<records::OcrWordBox> words;
  std::string text;
};
OcrReading ocr_reading(std::vector<records::OcrWordBox> words);

}  // namespace marl_core::layout
