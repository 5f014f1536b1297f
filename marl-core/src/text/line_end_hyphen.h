#pragma once

// A word hyphenated at a line end reads whole: its two parts are one word,
// without the hyphen. Every text built from lines (the stored text of a page
// with text and of a scanned one, the marks and copies made from it) joins
// the parts by this one test.

#include <optional>
#include <string>
#include <string_view>

namespace marl_core::text {

// Whether a hyphen that ends a line after `before` and whose word goes on
// with `after` (the first character of the next line) joins the two parts:
// a letter before it and a lower-case letter after it. "Math-" and
// "ematics" are one word; "well-" and "Known", "1-" and "2" are not.
bool joins_at_line_end(char32_t before, char32_t after);

// The word that `head`, the last word of a line, and `rest`, the first word
// of the next line, make when `head` ends in a hyphen that joins them
// (joins_at_line_end): `head` without its hyphen, then `rest`. None when they
// stay two words.
std::optional<std::string> joined_at_line_end(std::string_view head, std::string_view rest);

}  // namespace marl_core::text
