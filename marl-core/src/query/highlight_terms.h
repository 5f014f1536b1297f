#pragma once

// Facts about the query words beside the snippet: which of them a hit's
// texts hold, which strings the viewer highlights, and whether a query is
// a plain query of several words. Pure; never fail.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "query/terms.h"

namespace marl_core::query {

using FoundTerms = std::unordered_set<std::string>;

// Adds to the set the text of every pattern that marks some located word,
// each text once. Callers gather the set over all of a page's texts.
void record_found_terms(const TermLocations& locations,
                        const std::vector<QueryTermPattern>& patterns, FoundTerms& found);

// Distinct strings to highlight for a query, in order of first finding.
std::vector<std::string> query_highlight_terms(std::string_view query);

// A query of at least two plain words (or one word of several CJK tokens),
// without phrases, exclusions, value conditions or hints.
bool is_plain_word_query(std::string_view query);

}  // namespace marl_core::query
