#pragma once

// Acronym expansions of query words and the chips that explain additions to
// a query ("Also" for expansions, "Looks for" for kind words).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "query/parse.h"

namespace marl_core::query {

struct AcronymVariant {
  std::string text;  // the long or short form as stored
  std::string key;   // "also:" + text
  friend bool operator==(const AcronymVariant&, const AcronymVariant&) = default;
};

// Alternatives for a run of consecutive query words (`terms` of a ParsedQuery).
struct AcronymExpansion {
  std::vector<AcronymVariant> items;  // one or two
  std::size_t first_term = 0;
  std::size_t term_count = 0;  // 1 for a short form, 2..5 for a run of words
  friend bool operator==(const AcronymExpansion&, const AcronymExpansion&) = default;
};

struct ExplanationChip {
  std::string key;         // the dismiss key: "also:...", "facet:KIND", "near"
  std::string text;        // what the chip shows
  std::string_view label;  // "Also", "Looks for" or "Near"
  friend bool operator==(const ExplanationChip&, const ExplanationChip&) = default;
};

struct AlsoChips {
  std::vector<ExplanationChip> chips;
  std::vector<std::string> expansion_texts;
};

// One "Also" chip per group of expansion texts that fold to the same short
// key, and the distinct expansion texts (ASCII case ignored).
AlsoChips build_also_chips(const std::vector<AcronymExpansion>& expansions);

// Up to three "Looks for" chips for the kind words of the query's plain words;
// a dismissed kind still counts toward the three.
std::vector<ExplanationChip> build_facet_chips(const ParsedQuery& parsed,
                                               const std::vector<std::string>& dismissed_keys);

// True when a dismissed "also:" key lists `text` among its "|"-separated pieces.
bool also_list_contains(const std::vector<std::string>& dismissed_keys, std::string_view text);

// fold_query_text of the text, keeping only letters and digits.
std::string alphanumeric_fold_key(std::string_view text);

// The scope label shown for a canonical kind word ("Figures", "Tables", ...).
std::string_view kind_scope_label(std::string_view kind);

// Whether a short lower-case word is too common to be an acronym.
bool is_acronym_stop_word(std::string_view lower_ascii);

}  // namespace marl_core::query
