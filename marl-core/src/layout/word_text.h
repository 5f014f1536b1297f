#pragma once

// Text and selections rebuilt from word boxes (OCR words or the words of a
// native text layer), in page-relative coordinates. Pure functions.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "worker/records.h"

namespace marl_core::layout {

// Indices, ascending, of the words whose box centre lies inside `rect`
// (bounds included).
std::vector<std::size_t> words_in_rect(std::span<const worker::OcrWordBox> words,
                                       const worker::NormRect& rect);

// The chosen words ordered into reading lines: words of a line joined by one
// space, lines joined by "\n". Indices outside `words` are ignored.
std::string region_text_lines(std::span<const worker::OcrWordBox> words,
                              std::span<const std::size_t> indices);

}  // namespace marl_core::layout
