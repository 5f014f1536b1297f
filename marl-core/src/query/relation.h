#pragma once

// Relation queries ("ceramic vs film", "effect of temperature on
// resistance"): the two sides, and one ranked list of pages where the sides
// stand within 40 tokens of each other.

#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "query/keyword.h"
#include "query/parse.h"
#include "query/parsed_search.h"
#include "query/search_types.h"

namespace marl_core::query {

struct VersusSides {
  std::vector<std::string> left;   // lower case, articles dropped, 1 to 4 words
  std::vector<std::string> right;
  friend bool operator==(const VersusSides&, const VersusSides&) = default;
};

inline constexpr int kNearDistance = 40;

std::optional<VersusSides> detect_versus_query(const ParsedQuery& parsed);

// The words without articles; nothing when none or more than four are left.
std::optional<std::vector<std::string>> versus_side_words(const std::vector<std::string>& words);

// For each word of a side, in order, its tokens.
std::vector<std::string> near_group_token_step(const std::vector<std::string>& words);

// The MATCH text of a relation search, or nothing when a side has no token.
std::optional<std::string> build_near_expression(const VersusSides& sides, std::uint8_t column_level,
                                                 bool match_file_names);

// `search`: the request's query as parse_search reads it.
db::DbResult<std::vector<SearchHit>> run_near_search(db::Connection& conn,
                                                     const SearchRequest& request,
                                                     const ParsedSearch& search,
                                                     const VersusSides& sides,
                                                     DocCountCache& cache);

}  // namespace marl_core::query
