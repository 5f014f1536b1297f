#pragma once

// The running header and footer lines of result pages, as the page cards
// show them beside the section heading. A search's hits do not carry them;
// the result list reads them for the hits it shows.

#include <string>
#include <vector>

#include "db/connection.h"
#include "query/search_types.h"

namespace marl_core::query {

// One text per hit, in hit order: the `chrome` column of the hit's page (CJK
// separators removed), "" for a page without a row. Runs on the caller's
// read-only connection, held under its lock.
db::DbResult<std::vector<std::string>> read_page_chromes(db::Connection& conn,
                                                         const std::vector<SearchHit>& hits);

}  // namespace marl_core::query
