/*
 * Turns a parsed search into an FTS5 match expression, weighs its words by how rare they are, and
 * collects ranked pages batch by batch. A search with word groups goes through expression
 * building, page counts and then fetching; vocabulary expansion branches off to its own routine. A
 * search with only value conditions instead gathers candidate terms from the index vocabulary and
 * lets the conditions pick the pages. The page counts and the record of examined rows live in a
 * cache passed in by the caller, so successive searches can share them.
 */
#include "query/keyword.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "query/ranked_query.h"
#include "query/text_basics.h"
#include "query/vocabulary.h"
#include "units/units.h"

namespace marl_core::query {
namespace {

// Rows read per round when many may be needed to fill a page of results; the two limits below cap
// how many vocabulary terms enter a value-only expression.
constexpr std::size_t kWideBatch = 500;
constexpr int kUnitTermLimit = 1500;
constexpr int kNumberTermLimit = 500;

// Tests a range of enumerators, so it relies on their declared order: a kind inserted between Usd
// and Percent would count as one of these too.
bool is_money_or_percent(QuantityKind kind) {
  const auto k = static_cast<int>(kind);
  return k >= static_cast<int>(QuantityKind::Usd) && k <= static_cast<int>(QuantityKind::Percent);
}

// Steps a bound statement over pages_vocab whose first column is `term`.
db::DbResult<std::vector<std::string>> collect_vocab_terms(db::Statement& stmt) {
  // Returns the terms in the statement's own order. An error midway discards what was read so far.
  std::vector<std::string> terms;
  while (true) {
    auto row = stmt.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return terms;
    auto t = stmt.text(0);
    if (!t) return std::unexpected(t.error());
    terms.push_back(std::move(*t));
  }
}

// Each term as an FTS5 string.
std::vector<std::string> format_fts_terms(const std::vector<std::string>& terms) {
  std::vector<std::string> out;
  out.reserve(terms.size());
  for (const auto& t : terms) out.push_back("\"" + t + "\"");
  return out;
}

// Finds pages for a query that has value conditions but no words. Vocabulary terms that could
// spell such a value are joined with OR into a broad match, and the conditions then narrow the
// pages. The any-word and expansion modes give no hits here.
db::DbResult<std::vector<SearchHit>> value_only_search(db::Connection& conn,
                                                       const SearchRequest& request,
                                                       const KindTags& tags,
                                                       const ParsedQuery& parsed) {
  if (request.mode == MatchMode::AnyWord || request.mode == MatchMode::VocabularyExpansion ||
      parsed.ranges.empty()) {
    return std::vector<SearchHit>{};
  }
  // Only the first condition's quantity chooses the candidate terms; all conditions are passed on
  // to the fetch.
  const QuantityKind kind = parsed.ranges.front().quantity;
  const auto spellings = units::unit_spellings_for_kind(kind);
  std::vector<std::string> terms;
  if (!spellings.empty()) {
    // ':' is the character right after '9', so this range holds the terms that begin with a digit.
    // Only numbered placeholders go into the SQL text; the spellings are bound.
    std::string sql = "SELECT term FROM pages_vocab WHERE term >= '0' AND term < ':' AND (";
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      if (i > 0) sql += " OR ";
      sql += fmt::format("term GLOB ?{}", i + 1);
    }
    sql += fmt::format(") ORDER BY doc DESC LIMIT {}", kUnitTermLimit);
    auto stmt = conn.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      // The digit must stand directly before the unit: for the spelling "v" the pattern takes
      // "10v" but not "10mv", where an "m" comes before the "v".
      if (auto b = stmt->bind(static_cast<int>(i + 1), "*[0-9]" + spellings[i]); !b) {
        return std::unexpected(b.error());
      }
    }
    auto read = collect_vocab_terms(*stmt);
    if (!read) return std::unexpected(read.error());
    terms = std::move(*read);
  }
  // The tokenizer splits "2.7 V" and "5 mA" into a number and a separate unit
  // word, so the number-with-unit terms above only find values written
  // without a space. The unit words themselves also name candidate pages;
  // the value conditions then keep only the pages whose quantities match.
  if (!spellings.empty()) {
    std::string sql = "SELECT term FROM pages_vocab WHERE term IN (";
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += fmt::format("?{}", i + 1);
    }
    sql += ") ORDER BY doc DESC";
    auto stmt = conn.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      if (auto b = stmt->bind(static_cast<int>(i + 1), spellings[i]); !b) {
        return std::unexpected(b.error());
      }
    }
    auto read = collect_vocab_terms(*stmt);
    if (!read) return std::unexpected(read.error());
    for (auto& t : *read) {
      if (std::find(terms.begin(), terms.end(), t) == terms.end()) terms.push_back(std::move(t));
    }
  }
  // For these kinds the most common terms that begin with a digit are added as well, so a page can
  // qualify by a bare number.
  if (is_money_or_percent(kind)) {
    auto stmt = conn.prepare(fmt::format(
        "SELECT term FROM pages_vocab WHERE term >= '0' AND term < ':' ORDER BY doc DESC LIMIT {}",
        kNumberTermLimit));
    if (!stmt) return std::unexpected(stmt.error());
    auto read = collect_vocab_terms(*stmt);
    if (!read) return std::unexpected(read.error());
    for (auto& t : *read) {
      if (std::find(terms.begin(), terms.end(), t) == terms.end()) terms.push_back(std::move(t));
    }
  }
  // An empty pair of parentheses would be a syntax error in FTS5, so the search ends here.
  if (terms.empty()) return std::vector<SearchHit>{};
  std::string joined;
  for (const auto& t : format_fts_terms(terms)) {
    if (!joined.empty()) joined += " OR ";
    joined += t;
  }
  std::string match;
  // Built as for all words whatever the request's mode. With an exclusion the result has the form
  // {body} : ((a OR b) NOT (c)).
  const auto exclusions = build_exclusion_terms(parsed.exclusions, MatchMode::AllWords);
  if (exclusions) {
    match = fmt::format("{{body}} : (({}) NOT ({}))", joined, *exclusions);
  } else {
    match = fmt::format("{{body}} : ({})", joined);
  }
  // No term groups: nothing for match case to hold to.
  return fetch_ranked_pages(conn, request, tags, match, {}, parsed.ranges, {});
}

}  // namespace

// Names only columns that the given level has, since FTS5 reports an error for an unknown one. A
// dismissed group loses the tags and figure columns, so it can match only in the page's text and,
// if asked for, the file name. Level 0 has neither column, so there dismissal changes nothing.
std::string_view column_filter(std::uint8_t level, bool names, bool dismissed) {
  if (level == 0) return names ? "{body file_name}" : "{body}";
  if (dismissed) return names ? "{body context chrome file_name}" : "{body context chrome}";
  if (level == 1) return names ? "{body context chrome file_name tags}" : "{body context chrome tags}";
  return names ? "{body context chrome file_name tags figure}" : "{body context chrome tags figure}";
}

// Joins the groups with OR in any-word mode and AND otherwise. Normally one column filter stands
// before the whole expression; once any group is dismissed, each group carries its own. Needs at
// least one group, which keyword_search checks first: with none, the parentheses would be empty.
std::string build_match_expression(const SearchRequest& request, const KindTags& tags,
                                   const std::vector<TermGroup>& groups,
                                   const std::vector<QueryToken>& exclusions) {
  const std::string_view joiner = request.mode == MatchMode::AnyWord ? " OR " : " AND ";
  const auto not_part = build_exclusion_terms(exclusions, request.mode);
  const std::string_view filter = column_filter(tags.column_level, request.match_file_names, false);
  const bool any_dismissed =
      std::any_of(groups.begin(), groups.end(), [](const TermGroup& g) { return g.facet_dismissed; });
  std::string joined;
  for (const auto& g : groups) {
    if (!joined.empty()) joined += joiner;
    // For two groups a and b with b dismissed, at level 2 without file names, this gives ({body
    // context chrome tags figure} : (a)) AND ({body context chrome} : (b)).
    if (any_dismissed) {
      joined += fmt::format("({} : ({}))",
                            g.facet_dismissed ? column_filter(tags.column_level, request.match_file_names, true)
                                              : filter,
                            format_term_group(g, request.mode));
    } else {
      joined += format_term_group(g, request.mode);
    }
  }
  if (!any_dismissed) {
    if (!not_part) return fmt::format("{} : ({})", filter, joined);
    return fmt::format("{} : (({}) NOT ({}))", filter, joined, *not_part);
  }
  if (!not_part) return joined;
  // NOT binds tighter than AND and OR in FTS5, so without the parentheses the exclusion would
  // apply to the last group only. It gets the full filter, even when some groups have the narrower
  // one.
  return fmt::format("({}) NOT ({} : ({}))", joined, filter, *not_part);
}

// Chooses the route for a parsed search. Nothing to look for gives an empty list before the
// database is touched; exclusions alone count as nothing. Without word groups only the value
// conditions can find pages.
db::DbResult<std::vector<SearchHit>> keyword_search(db::Connection& conn,
                                                    const SearchRequest& request,
                                                    const ParsedSearch& search,
                                                    DocCountCache& cache) {
  const ParsedQuery& parsed = search.parsed;
  if (parsed.terms.empty() && parsed.phrases.empty() && parsed.ranges.empty()) {
    return std::vector<SearchHit>{};
  }
  auto tags = query_kind_tags(conn, parsed.terms, request.dismissed_keys);
  if (!tags) return std::unexpected(tags.error());
  if (search.groups.empty()) return value_only_search(conn, request, *tags, parsed);
  if (request.mode == MatchMode::VocabularyExpansion) {
    return keyword_search_expanded(conn, request, search, *tags, cache);
  }
  const auto match = build_match_expression(request, *tags, search.groups, parsed.exclusions);
  return run_keyword_groups(conn, request, *tags, match, search.groups, parsed.ranges, cache);
}

db::DbResult<std::vector<SearchHit>> keyword_search(db::Connection& conn,
                                                    const SearchRequest& request,
                                                    DocCountCache& cache) {
  return keyword_search(conn, request, parse_search(request), cache);
}

// Starts with an empty cache, so the page counts come from the index as it is now and are dropped
// afterwards.
db::DbResult<std::vector<SearchHit>> keyword_search_fresh(db::Connection& conn,
                                                          const SearchRequest& request) {
  DocCountCache cache;
  return keyword_search(conn, request, cache);
}

db::DbResult<std::vector<SearchHit>> run_keyword_groups(
    db::Connection& conn, const SearchRequest& request, const KindTags& tags,
    std::string_view match, const std::vector<TermGroup>& groups,
    const std::vector<ValueRange>& ranges, DocCountCache& cache) {
  auto patterns = groups_to_vocab_terms(groups, request.mode);
  // Must run before the fetch: it replaces the weights in the patterns, which start at 1, with
  // those based on page counts.
  if (auto r = read_term_doc_counts(conn, patterns, cache); !r) return std::unexpected(r.error());
  return fetch_ranked_pages(conn, request, tags, match, patterns, ranges,
                            build_case_groups(request, groups), &cache.examined);
}

// Makes one pattern for each variant of the group. All of them carry the group's first text, so a
// match of any variant is reported under the same name.
std::vector<QueryTermPattern> term_group_vocab_variants(const TermGroup& group, MatchMode mode) {
  std::vector<QueryTermPattern> out;
  for (const auto& variant : group.variants) {
    QueryTermPattern p;
    const bool prefix = group_allows_prefix(group, variant, mode);
    for (std::size_t i = 0; i < variant.size(); ++i) {
      // Only the last token may match as a prefix: where the group allows it, "gate driv" becomes
      // the whole word "gate" followed by any word that begins with "driv".
      p.tokens.push_back({TermAlternative{fold_query_text(variant[i]), prefix && i + 1 == variant.size()}});
    }
    p.text = group.texts.empty() ? std::string() : group.texts.front();
    p.weight = 1.0f;
    p.in_sequence = true;
    p.exact = group.exact;
    p.joined = group.joined;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<QueryTermPattern> groups_to_vocab_terms(const std::vector<TermGroup>& groups, MatchMode mode) {
  std::vector<QueryTermPattern> out;
  for (const auto& g : groups) {
    auto v = term_group_vocab_variants(g, mode);
    out.insert(out.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  }
  return out;
}

// Gives each pattern a weight that grows as its words get rarer. Counts come from the cache where
// possible and are added to it otherwise, so a cache should not outlive the index state it was
// filled from.
db::DbStatus read_term_doc_counts(db::Connection& conn, std::vector<QueryTermPattern>& patterns,
                                  DocCountCache& cache) {
  if (patterns.empty()) return {};
  if (!cache.total_pages) {
    // The highest rowid stands for the number of pages, and an empty table gives 0. It is read
    // once per cache.
    auto stmt = conn.prepare_cached("SELECT COALESCE(MAX(rowid), 0) FROM pages_meta");
    if (!stmt) return std::unexpected(stmt.error());
    auto total = db::single_int64(*stmt);
    if (!total) return std::unexpected(total.error());
    cache.total_pages = *total;
  }
  auto count_of = [&](const TermAlternative& alt) -> db::DbResult<std::int64_t> {
    // The prefix flag is part of the key because "cap" as a whole word and "cap" as a beginning
    // have different counts.
    const auto key = std::make_pair(alt.text, alt.prefix);
    if (auto it = cache.counts.find(key); it != cache.counts.end()) return it->second;
    std::int64_t doc = 0;
    if (alt.prefix) {
      // The upper bound is the prefix followed by U+10FFFF, the highest code point. The result is
      // the largest count of a single term, not a sum: with "cap" on 40 pages and "capacitor" on
      // 900 it is 900.
      auto stmt = conn.prepare_cached(
          "SELECT COALESCE(MAX(doc), 0) FROM pages_vocab WHERE term >= ?1 AND term < ?2");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = stmt->bind_all(alt.text, alt.text + "\xF4\x8F\xBF\xBF"); !b) return std::unexpected(b.error());
      auto v = db::single_int64(*stmt);
      if (!v) return std::unexpected(v.error());
      doc = *v;
    } else {
      auto stmt = conn.prepare_cached("SELECT doc FROM pages_vocab WHERE term = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = stmt->bind_all(alt.text); !b) return std::unexpected(b.error());
      auto v = db::optional_int64(*stmt);
      if (!v) return std::unexpected(v.error());
      // A term missing from the vocabulary counts as being on no page.
      doc = v->value_or(0);
    }
    cache.counts.emplace(key, doc);
    return doc;
  };
  for (auto& p : patterns) {
    std::optional<std::int64_t> df;
    for (const auto& position : p.tokens) {
      if (position.empty()) continue;
      auto c = count_of(position.front());
      if (!c) return std::unexpected(c.error());
      // The rarest position decides, since a sequence cannot be on more pages than its rarest
      // word. Only the first alternative of each position is counted.
      df = df ? std::min(*df, *c) : *c;
    }
    const float total = static_cast<float>(*cache.total_pages);
    const float d = static_cast<float>(df.value_or(0));
    // With 1000 pages, a word on 10 of them weighs ln(1001 / 10.5), about 4.56, and one on none
    // about 7.6. A word on every page would come out near 0, so the floor of 0.1 keeps it in play.
    // Adding 0.5 avoids a division by zero.
    p.weight = std::max(std::log((total + 1.0f) / (d + 0.5f)), 0.1f);
  }
  return {};
}

// Rows to read per round. With the wider layouts or file names it is at least 500 and grows with
// the limit: 20 gives 500, 800 gives 800. On level 0, value conditions or match case fix it at
// 500, as they can reject rows; otherwise the limit itself is enough.
std::size_t ranked_batch_size(const SearchRequest& request, const KindTags& tags, bool has_value_ranges) {
  const std::size_t limit = std::max<std::size_t>(request.limit, 1);
  if (tags.column_level == 1 || tags.column_level == 2 || request.match_file_names) {
    return std::max(limit, kWideBatch);
  }
  if (has_value_ranges || request.case_sensitive) return kWideBatch;
  return limit;
}

db::DbResult<std::vector<SearchHit>> fetch_ranked_pages(
    db::Connection& conn, const SearchRequest& request, const KindTags& tags,
    std::string_view match, const std::vector<QueryTermPattern>& patterns,
    const std::vector<ValueRange>& ranges, const std::vector<CaseGroup>& case_groups,
    ExaminedRows* examined) {
  // A limit of 0 is treated as 1.
  const std::size_t limit = std::max<std::size_t>(request.limit, 1);
  const std::size_t batch = ranked_batch_size(request, tags, !ranges.empty());
  HitAccumulator acc;
  std::size_t offset = 0;
  // The accumulator keeps its hits from round to round. Reading stops when there are enough hits,
  // when no more rows are reported, or after the last allowed round, so a strict filter can return
  // fewer hits than asked for.
  for (std::size_t round = 0; round < kMaxRankedBatches; ++round) {
    auto more = run_ranked_query(conn, request, tags, match, patterns, ranges, case_groups, batch,
                                 offset, acc, examined);
    if (!more) return std::unexpected(more.error());
    if (acc.hits.size() >= limit || !*more) break;
    // Moves on by the rows requested, not by the hits kept, so rows that were filtered out are not
    // read again.
    offset += batch;
  }
  if (acc.hits.size() > limit) acc.hits.resize(limit);
  // The explicit move is needed because a member of a local object is not moved automatically on
  // return.
  return std::move(acc.hits);
}

}  // namespace marl_core::query
