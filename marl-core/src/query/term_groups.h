#pragma once

// A parsed query as the full-text engine sees it: one TermGroup per word,
// quoted phrase, quantity word or acronym run, and each group's FTS5 text
// under a MatchMode. Tokens contain no double quote, space or star, so the
// expressions built here need no escaping.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/acronyms.h"
#include "query/match_mode.h"
#include "query/parse.h"

namespace marl_core::query {

struct TermGroup {
  std::vector<std::vector<std::string>> variants;  // alternative token sequences, case kept
  std::vector<std::string> texts;                  // display texts; the first is the main one
  bool is_phrase = false;        // a quoted phrase, or an acronym run of several words
  bool open_phrase = false;      // a phrase whose closing quote is missing
  bool exact = false;            // never widened to similar vocabulary
  bool facet_dismissed = false;  // a kind word whose "Looks for" chip was removed
  // A match of the tokens is highlighted as one run (ordinary words and phrases).
  bool joined = true;
  friend bool operator==(const TermGroup&, const TermGroup&) = default;
};

// The groups of a query in the order of their positions in the query text.
std::vector<TermGroup> split_term_groups(const ParsedQuery& parsed,
                                         const std::vector<AcronymExpansion>& expansions,
                                         const std::vector<std::string>& dismissed_keys);

// How many times split_term_groups has run on the calling thread (tests
// count the groupings of one search with it).
std::uint64_t split_term_groups_calls();

// The FTS5 expression of one group.
std::string format_term_group(const TermGroup& group, MatchMode mode);

// The FTS5 expression a NOT part excludes, or nothing without exclusions.
std::optional<std::string> build_exclusion_terms(const std::vector<QueryToken>& exclusions,
                                                 MatchMode mode);

// Whether a query word reads as a quantity word (it has written-form variants).
bool is_quantity_word(std::string_view word);

// Distinct canonical kinds of the plain words, first three, without dismissed ones.
std::vector<std::string> kind_tags_of_terms(const std::vector<QueryToken>& terms,
                                            const std::vector<std::string>& dismissed_keys);

}  // namespace marl_core::query
