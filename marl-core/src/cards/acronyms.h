#pragma once

// Abbreviation definitions in a document: "World Health Organization (WHO)"
// and "WHO (World Health Organization)". The index stores the pairs so that a
// search for the short form also finds the long one.

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cards/cards.h"

namespace marl_core::cards {

inline constexpr std::size_t kMaxAcronymPairs = 200;

// 2 to 8 ASCII letters and digits, starting with a capital, at least two capitals.
bool looks_like_acronym(std::string_view text);

// The words spell the short form's letters exactly: first characters of the
// non-connector words, or of their hyphen parts.
bool strict_initials_match(std::string_view short_form, std::span<const std::string_view> words);

// The lenient test: initials of words starting with a letter, of hyphen parts,
// or the short form's letters in order within hyphenated words.
bool match_acronym_initials(std::string_view short_form, std::span<const std::string_view> words);

// Appends the pair unless its case-insensitive key is known; true when the list
// is full (kMaxAcronymPairs).
bool add_acronym_pair(std::vector<AcronymPair>& pairs, std::unordered_set<std::string>& keys,
                      std::string_view short_form, std::string_view long_form);

}  // namespace marl_core::cards
