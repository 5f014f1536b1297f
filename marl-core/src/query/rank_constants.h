#pragma once

// The constants of a keyword search's page rank, declared once for the two
// places that compute it: the ranked statement (build_ranked_sql), which
// defines the order, and the fast page order (page_ranking.h), which must
// give the very same rank values. Tests hold the two to the same doubles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cards/cards.h"

namespace marl_core::query {

// bm25 weights of the pages_fts columns, in column order: body, context,
// chrome, file_name, tags, figure.
inline constexpr std::array<double, 6> kColumnWeights = {1.0, 0.6, 0.2, 1.0, 0.5, 0.7};

// The weights a column level ranks with: none at level 0 (bm25's default,
// 1 for every column), the first five at level 1 (no figure column), all
// six at level 2.
constexpr std::span<const double> column_weights(std::uint8_t column_level) {
  switch (column_level) {
    case 0:
      return {};
    case 1:
      return std::span(kColumnWeights).first(5);
    default:
      return std::span(kColumnWeights);
  }
}

// A page whose tags text contains one of the query's kind words has its
// rank multiplied by the boost (ranks are negative: better), once for each
// of the first kMaxKindBoosts kind words it contains. Only levels 1 and 2
// have a tags column.
inline constexpr double kKindBoost = 1.3;
inline constexpr std::size_t kMaxKindBoosts = 3;

// Contents and reference pages come after every other page of the order.
inline constexpr std::array<cards::PageKind, 2> kListedLastKinds = {cards::PageKind::Contents,
                                                                    cards::PageKind::References};
constexpr bool is_listed_last(std::int64_t stored_kind) {
  for (const cards::PageKind kind : kListedLastKinds) {
    if (stored_kind == static_cast<std::int64_t>(kind)) return true;
  }
  return false;
}

// The context, chrome, tags and figure texts of a pages_fts row as a select
// list, with '' for the columns the level lacks.
constexpr std::string_view ranked_column_texts(std::uint8_t column_level) {
  switch (column_level) {
    case 0:
      return "'', '', '', ''";
    case 1:
      return "pages_fts.context, pages_fts.chrome, pages_fts.tags, ''";
    default:
      return "pages_fts.context, pages_fts.chrome, pages_fts.tags, pages_fts.figure";
  }
}

// A constant as SQL text that SQLite reads back as the same double, with a
// decimal point ("1.0", "0.6").
std::string sql_number(double value);

}  // namespace marl_core::query
