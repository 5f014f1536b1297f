/*
 * Turns a search request into its parsed query, its term groups and a flag for short queries,
 * parsing the text once and grouping it again only when acronym expansions are present.
 */
#include "query/parsed_search.h"

#include <utility>

namespace marl_core::query {
namespace {

constexpr std::size_t kShortQueryGroups = 4;

}  // namespace

ParsedSearch group_parsed_query(ParsedQuery parsed, const std::vector<AcronymExpansion>& expansions,
                                const std::vector<std::string>& dismissed_keys) {
  ParsedSearch out;
  out.groups = split_term_groups(parsed, expansions, dismissed_keys);
  // Dismissed chips change no group count; expansions may join words.
  const std::size_t plain_groups =
      expansions.empty() ? out.groups.size() : split_term_groups(parsed, {}, {}).size();
  // Three plain groups count as short, four do not.
  out.short_query = plain_groups < kShortQueryGroups;
  // Moved last, since both groupings above read it.
  out.parsed = std::move(parsed);
  return out;
}

ParsedSearch parse_search(const SearchRequest& request) {
  return group_parsed_query(parse_query(request.query), request.expansions, request.dismissed_keys);
}

}  // namespace marl_core::query
