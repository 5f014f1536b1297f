#pragma once

// One batch of a keyword search: the ranked page statement (weighted bm25,
// kind boosts, contents and reference pages last, file filters) and the
// examination of its rows into hits: value conditions, exact case, found
// and missing words, snippet, section, and one hit per file for pages that
// matched only through their running header or footer or their file name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "query/index_lookups.h"
#include "query/parse.h"
#include "query/search_types.h"
#include "query/terms.h"
#include "query/term_groups.h"
#include "units/quantities.h"

namespace marl_core::query {

struct HitAccumulator {
  std::vector<SearchHit> hits;  // in order of acceptance
  // File id -> (page number, index in hits) of the file's one collapsed hit.
  std::unordered_map<std::int64_t, std::pair<std::int32_t, std::size_t>> collapsed;
};

// The rows one search has examined, for its lists that examine rows alike
// (same words, value conditions, case and columns): the all-words list
// mostly meets pages the any-word list has examined. A list that examines
// otherwise starts it afresh.
struct ExaminedRow {
  SearchHit hit;  // its score aside
  bool collapse = false;
};
struct ExaminedRows {
  using Map = std::unordered_map<std::int64_t, std::optional<ExaminedRow>>;  // none: dropped
  std::string inputs;  // what the examination depended on
  Map rows;
};

struct CaseVariant {
  std::vector<std::string> tokens;  // as typed
  bool prefix = false;
};
using CaseGroup = std::vector<CaseVariant>;

// The text as the index stores it: NFC, CJK-segmented.
std::string to_fts_term(std::string_view text);

// Whether the prefix star applies to a variant of the group in this mode.
bool group_allows_prefix(const TermGroup& group, const std::vector<std::string>& variant,
                         MatchMode mode);

// One case group per term group of the request's query, `groups` (empty
// unless the request is case-sensitive).
std::vector<CaseGroup> build_case_groups(const SearchRequest& request,
                                         const std::vector<TermGroup>& groups);

bool case_group_matches(std::string_view body, std::string_view context, std::string_view chrome,
                        std::string_view file_name_fts, const SearchRequest& request,
                        const CaseGroup& group);

// Whether a quantity satisfies a value condition.
bool quantity_satisfies(const units::Quantity& q, const ValueRange& range);

// The ranked statement for a column level, kind tags and filter text: the
// definition of a batch's rows and order. `run_ranked_query` reaches the
// same rows through `rank_matching_pages`, which is much faster on common
// words; tests hold the two to the same rows, order and ranks.
std::string build_ranked_sql(const KindTags& tags, const FilterSql& filter);

// Runs one batch and adds its accepted hits. Returns whether the statement
// gave as many rows as the batch size. Once the accumulator holds `limit`
// hits and no later row could replace a collapsed one, the rest of the
// batch is not read, and the batch counts as full. `case_groups` are the
// request's (build_case_groups), made once for all batches of a list.
db::DbResult<bool> run_ranked_query(db::Connection& conn, const SearchRequest& request,
                                    const KindTags& tags, std::string_view match,
                                    const std::vector<QueryTermPattern>& patterns,
                                    const std::vector<ValueRange>& ranges,
                                    const std::vector<CaseGroup>& case_groups, std::size_t batch,
                                    std::size_t offset, HitAccumulator& acc,
                                    ExaminedRows* examined = nullptr);

}  // namespace marl_core::query
