#pragma once

// Keyword search: one request answered from the full-text index. The query
// becomes one MATCH expression (column filter, AND or OR join, NOT part),
// its term patterns are weighted by rarity, and ranked batches are read
// until the requested number of hits is collected.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "query/index_lookups.h"
#include "query/parse.h"
#include "query/parsed_search.h"
#include "query/ranked_query.h"
#include "query/search_types.h"
#include "query/term_groups.h"
#include "query/terms.h"

namespace marl_core::query {

// Document counts of one search, shared by all of its lists, and the rows
// its keyword lists have examined.
struct DocCountCache {
  std::optional<std::int64_t> total_pages;
  std::map<std::pair<std::string, bool>, std::int64_t> counts;  // (token, prefix) -> doc
  ExaminedRows examined;
};

inline constexpr std::size_t kMaxRankedBatches = 20;

// The list of one request. `search` is the request's query as parse_search
// reads it (the same text, expansions and dismissed keys), so that the lists
// of one search share one parse; the form without it parses the query.
db::DbResult<std::vector<SearchHit>> keyword_search(db::Connection& conn,
                                                    const SearchRequest& request,
                                                    const ParsedSearch& search,
                                                    DocCountCache& cache);
db::DbResult<std::vector<SearchHit>> keyword_search(db::Connection& conn, const SearchRequest& request,
                                                    DocCountCache& cache);
db::DbResult<std::vector<SearchHit>> keyword_search_fresh(db::Connection& conn,
                                                          const SearchRequest& request);

// The ranked pages of a MATCH expression, examined against `groups`: the
// request's term groups.
db::DbResult<std::vector<SearchHit>> run_keyword_groups(
    db::Connection& conn, const SearchRequest& request, const KindTags& tags,
    std::string_view match, const std::vector<TermGroup>& groups,
    const std::vector<ValueRange>& ranges, DocCountCache& cache);

std::vector<QueryTermPattern> term_group_vocab_variants(const TermGroup& group, MatchMode mode);
std::vector<QueryTermPattern> groups_to_vocab_terms(const std::vector<TermGroup>& groups,
                                                    MatchMode mode);

db::DbStatus read_term_doc_counts(db::Connection& conn, std::vector<QueryTermPattern>& patterns,
                                  DocCountCache& cache);

// Rows per batch for a request.
std::size_t ranked_batch_size(const SearchRequest& request, const KindTags& tags,
                              bool has_value_ranges);

// Ranked batches until the request's limit is reached; `case_groups` as
// build_case_groups gives them for the request's groups.
db::DbResult<std::vector<SearchHit>> fetch_ranked_pages(
    db::Connection& conn, const SearchRequest& request, const KindTags& tags,
    std::string_view match, const std::vector<QueryTermPattern>& patterns,
    const std::vector<ValueRange>& ranges, const std::vector<CaseGroup>& case_groups,
    ExaminedRows* examined = nullptr);

// The column filter for a column level; `dismissed` for a group whose kind
// word the user dismissed.
std::string_view column_filter(std::uint8_t column_level, bool match_file_names, bool dismissed);

// The MATCH expression of the groups and exclusions for the request.
std::string build_match_expression(const SearchRequest& request, const KindTags& tags,
                                   const std::vector<TermGroup>& groups,
                                   const std::vector<QueryToken>& exclusions);

}  // namespace marl_core::query
