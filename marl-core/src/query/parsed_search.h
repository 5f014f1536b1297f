#pragma once

// The query text of one search, read once: its parse and its term groups.
// Every step of a search that needs the query's words (the keyword lists,
// the ranking of each batch, the relation list, fusion and the decorations)
// reads this value; none parses the text again.

#include <string>
#include <vector>

#include "query/acronyms.h"
#include "query/parse.h"
#include "query/search_types.h"
#include "query/term_groups.h"

namespace marl_core::query {

struct ParsedSearch {
  ParsedQuery parsed;
  // The groups under the search's acronym expansions and dismissed chips.
  std::vector<TermGroup> groups;
  // Fewer than four groups before acronym expansion: fusion orders a short
  // query's hits literal first.
  bool short_query = true;
};

// The groups of a parsed query under these expansions and dismissed keys.
ParsedSearch group_parsed_query(ParsedQuery parsed, const std::vector<AcronymExpansion>& expansions,
                                const std::vector<std::string>& dismissed_keys);

// The request's query parsed and grouped under the request's expansions
// and dismissed keys: what a keyword list of this request reads.
ParsedSearch parse_search(const SearchRequest& request);

}  // namespace marl_core::query
