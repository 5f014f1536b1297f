#pragma once

// Cutting a page text into overlapping windows of words: the chunks that are
// embedded for search by meaning and the passages that are reranked share
// these windows.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace marl_core::text {

inline constexpr std::size_t kWindowWords = 160;
inline constexpr std::size_t kWindowStep = 128;

// Byte ranges [start, end) of the word windows of `text`. A word is a run of
// characters that are neither White_Space nor U+200B, with every CJK
// character a word by itself. Windows hold up to 160 words and start every
// 128 words; fewer than three words give no window. Never fails.
std::vector<std::pair<std::size_t, std::size_t>> split_word_spans(std::string_view text);

}  // namespace marl_core::text
