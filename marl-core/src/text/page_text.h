#pragma once

// Small operations on extracted page text and the handling of running headers
// and footers ("chrome": lines that repeat at the top or bottom of many pages
// of one document). Page texts carry light Markdown-style markup: '#' heading
// lines, '*' emphasis, a few inline tags and '|' table rows.
//
// Pure functions; no shared state; none of them fails.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marl_core::text {

// Drops the opening tags <b>, <i>, <u>, <sup>, <sub>, every closing tag
// ("</" up to the next ">") and then every '*'. Any other '<' stays.
std::string strip_markup(std::string_view text);
// Whether strip_markup would change `text`: only a '<' or a '*' can.
inline bool has_markup(std::string_view text) {
  return text.find_first_of("<*") != std::string_view::npos;
}

// The number of word characters of the text, leaving out words of at most
// three ASCII digits (page and list numbers).
std::size_t count_word_chars(std::string_view text);
// count_word_chars, read only as far as needed to tell whether it is at
// most `limit`: a long page is not counted to its end to learn that.
bool word_chars_at_most(std::string_view text, std::size_t limit);

// `first`, then a line feed and each further text.
std::string join_lines(std::string_view first, std::span<const std::string> rest);

// `text` when it has at most `n` characters (scalar values); else its first
// `n` characters, less the word the cut falls inside (a text of one word
// longer than that keeps its first `n` characters), and less the white space
// at the cut. Every cut of a text to a length goes through here, so that no
// text ends in the piece of a word.
std::string_view first_chars_at_word(std::string_view text, std::size_t n);

// `first_chars_at_word`, then trimmed (leading white space counts against n).
std::string truncate_chars_trimmed(std::string_view text, std::size_t n);

// Indices of the first two and last two non-blank lines (first, second, last,
// second-to-last; each once): the only lines that can be chrome.
std::vector<std::size_t> edge_line_indices(std::span<const std::string_view> lines);

// The key two running lines share: white space and # * > _ | dropped, each
// run of digits written as one '#', everything else lower-cased.
std::string normalize_chrome_line(std::string_view line);

// The chrome keys of a document: keys of edge lines with at least four
// letters that occur on at least max(3, ceil(0.3 x pages)) pages; sorted by
// bytes, without repeats. Documents of three pages or fewer have none.
std::vector<std::string> detect_running_chrome(std::span<const std::string_view> pages);
std::vector<std::string> detect_running_chrome(std::span<const std::string> pages);

struct BodyAndChrome {
  std::string body;    // the remaining lines, trimmed
  std::string chrome;  // the chrome lines, trimmed, one per line
};

// Splits a page into body and chrome with a document's key list, which must be
// sorted as detect_running_chrome returns it. An empty list gives the text
// back unchanged as the body.
BodyAndChrome strip_running_chrome(std::string_view text, std::span<const std::string> keys);

// Number of letters (ASCII letters and the Alphabetic property).
std::size_t count_letters(std::string_view text);

}  // namespace marl_core::text
