#pragma once

// The two query steps that read the index: acronym expansions of query words
// and the kind tags with the column level of the full-text table. Both run on
// the caller's connection, inside the caller's read transaction, and bind
// every query word as a value.

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "query/acronyms.h"
#include "query/parse.h"

namespace marl_core::query {

// Short query words gain up to two stored long forms; runs of 2 to 5 words
// gain their stored short form. Ordered by first_term. An index without the
// acronyms table gives no expansions.
db::DbResult<std::vector<AcronymExpansion>> expand_acronyms(
    db::Connection& conn, const ParsedQuery& parsed,
    const std::vector<std::string>& dismissed_keys);

struct KindTags {
  // 2: pages_fts has a figure column; 1: a context column but no figure
  // column; 0: neither (an older layout).
  std::uint8_t column_level = 0;
  std::vector<std::string> tags;  // up to three canonical kinds
};

db::DbResult<KindTags> query_kind_tags(db::Connection& conn, const std::vector<QueryToken>& terms,
                                       const std::vector<std::string>& dismissed_keys);

}  // namespace marl_core::query
