#pragma once

// The fixed searches the self-check runs against its index.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "query/search_types.h"

namespace marlpdf::cli {

// A request for `query` with no filters, 10 hits, file names and letter
// case ignored, all words required.
marl_core::query::SearchRequest selfcheck_search_request(const std::string& query);

// Filters with only the author condition set.
marl_core::query::SearchFilters author_only_filters(const std::string& author);

// The number of keyword hits for "photonic" under `filters`.
marl_core::db::DbResult<std::size_t> selfcheck_keyword_search(
    marl_core::db::Connection& conn, const marl_core::query::SearchFilters& filters);

// The page of smart search's first hit for `query`; none without hits.
marl_core::db::DbResult<std::optional<std::int32_t>> selfcheck_smart_search(
    marl_core::db::Connection& conn, const std::string& query);

// The text with the highlight markers U+E000 / U+E001 shown as « and ».
std::string selfcheck_highlight_for_console(const std::string& text);

}  // namespace marlpdf::cli
