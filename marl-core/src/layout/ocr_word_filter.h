#pragma once

// Which OCR words of a native page's picture areas are worth adding to the
// page's text: the words the text layer did not already hold. Pure functions
// over word boxes; callable from any thread.

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "records/records.h"

namespace marl_core::layout {

// Lower-cased words of at least two characters (runs of alphanumerics).
using KnownWords = std::unordered_set<std::string>;
void add_known_words(std::string_view text, KnownWords& known);

// Advances `remaining` past the next box worth adding and returns it; nothing
// when the boxes are exhausted. A box is worth adding when it has at least
// three alphanumeric characters and fewer than 80% of its words of two or
// more characters are known.
const records::OcrWordBox* long_word_filter_step(std::span<const records::OcrWordBox>& remaining,
                                                 const KnownWords& known);

}  // namespace marl_core::layout
