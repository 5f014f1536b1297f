#pragma once

// Cutting a page text into overlapping windows of words: the chunks that are
// embedded for search by meaning and the passages that are reranked share
// these windows.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace marl_core::text {

// Characters that the index treats as CJK: each is a word of its own for the
// word windows and the language vote, and gets separators in full-text
// columns.
constexpr bool is_cjk_char(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2EFF) ||
         (c >= 0x2F00 && c <= 0x2FDF) || c == 0x3005 || c == 0x3007 ||
         (c >= 0x3040 && c <= 0x318F) || (c >= 0x31A0 && c <= 0x31BF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0xFFA0 && c <= 0xFFDC) ||
         (c >= 0x20000 && c <= 0x323AF);
}

inline constexpr std::size_t kWindowWords = 160;
inline constexpr std::size_t kWindowStep = 128;

// Byte ranges [start, end) of the word windows of `text`. A word is a run of
// characters that are neither White_Space nor U+200B, with every CJK
// character a word by itself. Windows hold up to 160 words and start every
// 128 words; fewer than three words give no window. Never fails.
std::vector<std::pair<std::size_t, std::size_t>> split_word_spans(std::string_view text);

}  // namespace marl_core::text
