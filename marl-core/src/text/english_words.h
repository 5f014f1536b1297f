#pragma once

// The language vote of a text: English function words against signs of
// another language. The index stores one vote per file, and the share of
// files that are not English chooses the embedding profile.

#include <cstdint>
#include <string_view>

namespace marl_core::text {

struct LanguageVotes {
  std::uint32_t english = 0;
  std::uint32_t other = 0;
  friend bool operator==(const LanguageVotes&, const LanguageVotes&) = default;
};

// Words are maximal runs of letters (ASCII letters, or Alphabetic characters
// from U+00AA on). A word with CJK characters gives one other vote per such
// character; a word with any letter outside the Latin alphabets gives one
// other vote; a Latin word of at most 12 bytes votes when its lower-cased
// form is a listed function word. Never fails.
LanguageVotes count_english_words(std::string_view text);

// The flag stored per file: -1 when fewer than 10 votes were counted, 1 when
// English votes are at least the other votes, else 0.
int language_flag(LanguageVotes votes);

}  // namespace marl_core::text
