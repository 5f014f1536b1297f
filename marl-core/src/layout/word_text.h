#pragma once

// Text and selections rebuilt from word boxes (OCR words or the words of a
// native text layer), in page-relative coordinates (x right, y down).
//
// Pure functions over a slice of word boxes and lists of indices into it.
// Index lists from callers are trusted to lie inside the slice, but an index
// outside it is skipped rather than read. Sorting uses the IEEE total order of
// floats and is stable; minima and maxima ignore NaN coordinates.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"

namespace marl_core::layout {

using Line = std::vector<std::size_t>;     // word indices of one text line, left to right
using Segment = std::vector<std::size_t>;  // words of one line close together

// Indices, ascending, of the words whose box centre lies inside `rect`
// (bounds included; a NaN centre is outside).
std::vector<std::size_t> words_in_rect(std::span<const records::OcrWordBox> words,
                                       const records::NormRect& rect);

// Indices, ascending, of the words an area the user drew over the page
// holds: the words whose box centre lies inside `rect`, and with each of them
// the rest of its line between the area's sides (a word's horizontal centre
// inside). Tight glyph boxes put the centres of one line's words at
// different heights (a word with a descender sits lower than "a" or "in"), so
// an edge drawn through a line would otherwise take some of its words and
// drop the others.
std::vector<std::size_t> words_in_area(std::span<const records::OcrWordBox> words,
                                       const records::NormRect& rect);

// The median box height of the listed words (the upper middle value for an
// even count); 0 for none. Boxes without a letter or digit (dot leaders,
// dashes, lone punctuation) are left out unless there is nothing else.
float median_word_height(std::span<const records::OcrWordBox> words,
                         std::span<const std::size_t> indices);

// The median width of one character of the listed words, in the units of
// the boxes' x: each word's box width divided by its character count, a
// wide character (CJK) counting as two; the upper middle value; 0 for none.
// Words without a letter or digit count only when there is nothing else,
// as for median_word_height. Unlike a box height, it measures along the
// line in the line's own units, whatever the page's shape.
float median_char_width(std::span<const records::OcrWordBox> words,
                        std::span<const std::size_t> indices);

// The listed words grouped into lines, top to bottom, each left to right: a
// word joins the last line when its vertical centre lies within half a median
// height of the line's mean centre.
std::vector<Line> group_words_into_lines(std::span<const records::OcrWordBox> words,
                                         std::span<const std::size_t> indices);

// The chosen words in reading lines (reading_lines: text columns one after
// the other): words of a line joined by one space, lines joined by "\n". A
// word hyphenated at a line end (text::joined_at_line_end) reads whole at
// the end of its first line, as the stored text reads it.
std::string region_text_lines(std::span<const records::OcrWordBox> words,
                              std::span<const std::size_t> indices);

// One rectangle per non-empty line of the listed words.
std::vector<records::NormRect> line_boxes(std::span<const records::OcrWordBox> words,
                                          std::span<const std::size_t> indices);

struct Point {
  float x = 0;
  float y = 0;
};

// The words a drag from p1 to p2 selects, line by line, each left to right.
std::vector<std::size_t> select_words_between_points(std::span<const records::OcrWordBox> words,
                                                     Point p1, Point p2);

// The x range of the segment nearest to the point (vertical distance weighs
// four times horizontal; ties go to the earlier segment); (0, 1) with none.
std::pair<float, float> nearest_segment_x_range(std::span<const records::OcrWordBox> words,
                                                std::span<const std::vector<Segment>> lines,
                                                Point point);

}  // namespace marl_core::layout
