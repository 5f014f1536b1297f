#pragma once

// Completion of the word being typed from the index vocabulary: the most
// frequent fitting terms, chosen by how they fit with the words before, or
// by density. Returns only the letters to append.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

namespace marl_core::query {

struct CompletionCandidate {
  std::string term;
  std::int64_t doc = 0;
  std::int64_t cnt = 0;
  friend bool operator==(const CompletionCandidate&, const CompletionCandidate&) = default;
};

inline constexpr int kCompletionCandidates = 40;

db::DbResult<std::optional<std::string>> suggest_completions(db::Connection& conn, std::string_view text);

// The highest density doc * ln(cnt / doc); the first wins a tie.
std::optional<CompletionCandidate> pick_completion_term(const std::vector<CompletionCandidate>& candidates);

std::vector<CompletionCandidate> filter_completion_candidates(
    const std::vector<CompletionCandidate>& candidates, std::string_view prefix,
    const std::vector<std::vector<std::string>>& previous_words);

std::string restore_completion_case(std::string_view term, std::string_view prefix, std::string_view typed);

std::vector<std::string> format_completion_terms(const std::vector<std::vector<std::string>>& words);

bool is_completion_stop_word(std::string_view word);

}  // namespace marl_core::query
