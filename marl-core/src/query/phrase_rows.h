#pragma once

// Every page of a full-text expression that only joins phrases with OR,
// read once, with what bm25 needs of each: the page's length and, per
// phrase, its weighted number of occurrences. Such an enumeration also gives
// each phrase's page count for free (every page holding a phrase is in it),
// and any AND/OR combination of the same phrases matches a subset of those
// pages with the very same bm25 values: a page's score only sums the phrases
// that count for it (counted_phrases). So the any-word and all-words lists
// of one search read the index once.
//
// Read-only connections keep the last few enumerations (up to a million
// pages in all) for the data version they were read at; forget_phrase_counts
// forgets them too. Other connections only use an enumeration for the
// statement that read it. The enumerations share the rank function's page
// cache (rank_cache.h).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "query/fts_phrases.h"

namespace marl_core::query {

struct PhraseRows {
  std::vector<std::string> keys;  // distinct phrase keys: the columns below
  std::vector<double> weights;    // the column weights the counts were weighed with
  std::int64_t total_pages = 0;   // pages in the index
  double average_length = 0;      // tokens per page
  std::vector<std::int64_t> pages_with;  // per key

  std::vector<std::int64_t> rowids;
  std::vector<std::int32_t> lengths;
  std::vector<std::uint64_t> held;  // bit k: the page holds phrase key k
  std::vector<double> freq;         // rows × keys: weighted occurrences
  bool has_tags = false;            // whether `tags` was read
  std::vector<std::uint8_t> tags;   // 1: the page's tags column holds a token
};

// The distinct keys of an expression in order of first appearance, and for
// each of its phrases the position of its key among them.
struct PhraseColumns {
  std::vector<std::string> keys;
  std::vector<std::size_t> column_of_phrase;
};
PhraseColumns phrase_columns(const FtsExpression& expression);

// Reads the pages of `match` (a disjunction, parsed as `expression`).
// Null when the index numbers the phrases otherwise than the parse does;
// the caller then asks the index as usual.
db::DbResult<std::shared_ptr<const PhraseRows>> read_phrase_rows(
    db::Connection& conn, std::string_view match, const FtsExpression& expression,
    std::span<const double> weights, bool want_tags);

// A kept enumeration with these weights, at the connection's current data
// version, that read every one of these keys and found each on some page;
// or null.
std::shared_ptr<const PhraseRows> kept_phrase_rows(db::Connection& conn,
                                                   const std::vector<std::string>& keys,
                                                   std::span<const double> weights);

// bm25 of one page for an expression: the same double as the index's bm25()
// gives, from the expression's phrases in its order, each with its inverse
// document frequency (phrase_idf of its page count) and the weighted
// occurrences that count for the page (counted_phrases; zero for others).
double phrase_idf(std::int64_t total_pages, std::int64_t pages_with);
double phrase_rows_bm25(std::int32_t length, double average_length, std::span<const double> idf,
                        std::span<const double> freq);

}  // namespace marl_core::query
