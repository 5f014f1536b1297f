/*
 * Answers one search request by running several lists against the index in a single read
 * transaction and turning them into one SearchOutcome. Exact-words requests take a short path: one
 * keyword list, marked literal and decorated, without fusion, chips or meaning. Other requests
 * expand acronyms, collect the lists in a fixed order, fuse and cut them, flag the survivors, and
 * then pass through the same decoration helpers. One ParsedSearch and one DocCountCache serve the
 * keyword lists, the relation list and the choice of the rarest term. A failing step returns its
 * error at once, and the partly filled outcome is dropped.
 */
#include "query/smart.h"

#include <algorithm>

#include "query/duplicates.h"
#include "query/fusion.h"
#include "query/index_lookups.h"
#include "query/parse.h"
#include "query/parsed_search.h"
#include "query/read_transaction.h"
#include "query/relation.h"

namespace marl_core::query {

namespace {

using db::DbResult;

// Takes keys from the front of the list, so a limit selects the first ranks: 20 hits with a limit
// of 10 give at most 10 keys.
FusionKeySet keys_of(const std::vector<SearchHit>& hits, std::size_t limit = SIZE_MAX) {
  FusionKeySet keys;
  for (std::size_t i = 0; i < hits.size() && i < limit; ++i) keys.insert(fusion_key(hits[i]));
  return keys;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

// The decorations that both modes end with.
db::DbStatus decorate(db::Connection& conn, SearchOutcome& outcome, bool short_query,
                      const std::vector<QueryTermPattern>& patterns, const KindTags& tags) {
  order_and_merge_hits(outcome.hits, short_query);
  if (auto r = group_duplicate_files(conn, outcome.hits); !r) return r;
  // Counted only after merging and folding, which can shorten the list, so the span below stays
  // within the hits that are left.
  const std::size_t n = std::min(kFigureHits, outcome.hits.size());
  if (auto r = attach_page_figures(conn, std::span(outcome.hits).first(n), patterns, tags); !r) {
    return r;
  }
  return {};
}

// Runs after decorate, so that counts and citations are looked up for the files that remain once
// copies are folded.
db::DbStatus count_and_cite(db::Connection& conn, SearchOutcome& outcome) {
  auto copies = count_hit_file_copies(conn, outcome.hits);
  if (!copies) return std::unexpected(copies.error());
  outcome.copy_counts = std::move(*copies);
  auto citations = attach_citations(conn, outcome.hits);
  if (!citations) return std::unexpected(citations.error());
  outcome.citations = std::move(*citations);
  return {};
}

// `search`: the request's query as parse_search reads it (its expansions
// are the caller's: smart search adds none to exact words).
DbResult<SearchOutcome> exact_words_search(db::Connection& conn, const SearchRequest& request,
                                           const ParsedSearch& search) {
  auto tags = query_kind_tags(conn, search.parsed.terms, {});
  if (!tags) return std::unexpected(tags.error());
  const auto patterns = groups_to_vocab_terms(search.groups, MatchMode::ExactWords);

  DocCountCache cache;
  auto hits = keyword_search(conn, request, search, cache);
  if (!hits) return std::unexpected(hits.error());
  SearchOutcome outcome;
  outcome.hits = std::move(*hits);
  // This path never calls set_fusion_flags, so the literal flag is set by hand.
  for (auto& hit : outcome.hits) hit.literal = true;
  if (auto r = decorate(conn, outcome, search.short_query, patterns, *tags); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = count_and_cite(conn, outcome); !r) return std::unexpected(r.error());
  return outcome;
}

}  // namespace

DbResult<std::optional<std::string>> pick_rarest_query_term(db::Connection& conn,
                                                            const ParsedSearch& search,
                                                            DocCountCache& cache) {
  auto patterns = groups_to_vocab_terms(search.groups, MatchMode::AllWords);
  // A query without terms is a success holding nothing, not an error. Returning here also keeps
  // patterns[best] below from indexing an empty vector.
  if (patterns.empty()) return std::optional<std::string>();
  if (auto r = read_term_doc_counts(conn, patterns, cache); !r) return std::unexpected(r.error());
  std::size_t best = 0;
  for (std::size_t i = 1; i < patterns.size(); ++i) {
    // The weights are compared only after the document counts were read. With weights 2, 3, 3 the
    // `>=` moves best from 0 to 1 and then to 2.
    if (patterns[i].weight >= patterns[best].weight) best = i;
  }
  return std::optional<std::string>(patterns[best].text);
}

DbResult<SearchOutcome> smart_search(db::Connection& conn, const SearchRequest& request,
                                     const SemanticQuery* meaning) {
  ReadTransaction tx(conn);
  // Everything read below belongs to this transaction. The early error returns do not end it
  // themselves; they leave that to tx going out of scope.
  if (auto r = tx.begin(); !r) return std::unexpected(r.error());

  // The one parse of the query text in this search.
  ParsedQuery parsed = parse_query(request.query);

  if (request.mode == MatchMode::ExactWords) {
    const ParsedSearch search =
        group_parsed_query(std::move(parsed), request.expansions, request.dismissed_keys);
    auto outcome = exact_words_search(conn, request, search);
    // The result of ending is not looked at here: outcome already holds either the hits or the
    // error to report.
    tx.end_quietly();
    return outcome;
  }

  auto expansions = expand_acronyms(conn, parsed, request.dismissed_keys);
  if (!expansions) return std::unexpected(expansions.error());

  SearchOutcome outcome;
  {
    AlsoChips also = build_also_chips(*expansions);
    outcome.chips = std::move(also.chips);
    outcome.expansion_texts = std::move(also.expansion_texts);
    // The facets must be built before group_parsed_query below takes parsed by move. Their chips
    // follow the acronym chips, and a "near" chip can come after both.
    auto facets = build_facet_chips(parsed, request.dismissed_keys);
    outcome.chips.insert(outcome.chips.end(), std::make_move_iterator(facets.begin()),
                         std::make_move_iterator(facets.end()));
  }

  DocCountCache cache;

  // Every list's request carries these expansions: they all read this value.
  const ParsedSearch search =
      group_parsed_query(std::move(parsed), *expansions, request.dismissed_keys);

  // List 2: any word, only for several groups. Read first: its pages are
  // those of every word, which the all-words list then ranks from.
  std::vector<SearchHit> list_any;
  // With a single group, any word and all words ask for the same pages, and fusing both lists
  // would count each page twice.
  if (search.groups.size() > 1) {
    SearchRequest any = clone_request_with_mode(request, *expansions, MatchMode::AnyWord);
    // Only ever lowers the caller's limit: 50 stays 50, while 500 becomes 100.
    any.limit = std::min(any.limit, kAnyWordLimit);
    auto r = keyword_search(conn, any, search, cache);
    if (!r) return std::unexpected(r.error());
    list_any = std::move(*r);
  }

  // List 1: all words.
  const SearchRequest all_words =
      clone_request_with_mode(request, *expansions, MatchMode::AllWords);
  auto list_all = keyword_search(conn, all_words, search, cache);
  if (!list_all) return std::unexpected(list_all.error());

  // List 3: "X vs Y".
  std::vector<SearchHit> list_near;
  // Dismissing "near" drops both the chip and the list. Otherwise the chip is added as soon as the
  // query reads as a comparison, even if the relation search then finds no page.
  if (!contains_string(request.dismissed_keys, "near")) {
    if (auto sides = detect_versus_query(search.parsed)) {
      outcome.chips.push_back(ExplanationChip{
          "near", join_words(sides->left) + " \u2194 " + join_words(sides->right), "Near"});
      auto r = run_near_search(conn, all_words, search, *sides, cache);
      if (!r) return std::unexpected(r.error());
      list_near = std::move(*r);
    }
  }

  // List 4: vocabulary expansion, only when nothing else was found.
  std::vector<SearchHit> list_vocab;
  // list_any is also empty when it was not run. The meaning list comes later and has no say here,
  // so the fallback can run although meaning would find pages.
  if (list_all->empty() && list_any.empty() && list_near.empty()) {
    auto r = keyword_search(
        conn, clone_request_with_mode(request, *expansions, MatchMode::VocabularyExpansion), search,
        cache);
    if (!r) return std::unexpected(r.error());
    list_vocab = std::move(*r);
  }

  // List 5: meaning.
  std::vector<SearchHit> list_meaning;
  float meaning_weight = 1.0f;
  // Needs an index by either route, and is off for case-sensitive requests. The flags get this
  // value too, so they can tell a list that did not run from one that found nothing.
  const bool meaning_ran = meaning != nullptr &&
                           (meaning->index != nullptr || meaning->with_index) &&
                           !request.case_sensitive;
  if (meaning != nullptr) {
    meaning_weight = semantic_model_weight(meaning->model);
    if (meaning_ran) {
      // The outer optional records whether run was called at all. A with_index that returns
      // without calling it leaves r empty, which becomes an error below instead of an empty list.
      std::optional<DbResult<std::vector<SearchHit>>> r;
      const auto run = [&](ChunkIndex& index) {
        r = semantic_search(conn, index, meaning->model, meaning->vector, request.query,
                            request.filters, kMeaningHits, meaning->refresh);
      };
      if (meaning->index != nullptr) {
        run(*meaning->index);
      } else {
        meaning->with_index(run);
      }
      if (!r) return std::unexpected(db::no_row_error("the meaning list"));
      if (!*r) return std::unexpected(r->error());
      list_meaning = std::move(**r);
    }
  }

  const FusionKeySet meaning_keys = keys_of(list_meaning);
  // Two cuts of the same list: these first 10 take part in deciding which fused hits stay, while
  // the full set above is used for flagging.
  const FusionKeySet meaning_top = keys_of(list_meaning, kMeaningAlwaysKept);
  const FusionKeySet near_keys = keys_of(list_near);
  auto rarest = pick_rarest_query_term(conn, search, cache);
  if (!rarest) return std::unexpected(rarest.error());
  FusionKeySet literal_keys = keys_of(*list_all);
  // Fallback hits count as literal as well. Pages found only by the any-word, relation or meaning
  // list do not.
  for (const auto& hit : list_vocab) literal_keys.insert(fusion_key(hit));

  // The entries point at the local lists. At weight 1 the first rank of a list adds 1/61, so a
  // page that leads both word lists gets 2/61 from them.
  const RankedList lists[] = {{&*list_all, 1.0f},
                              {&list_any, 1.0f},
                              {&list_near, 1.0f},
                              {&list_vocab, 1.0f},
                              {&list_meaning, meaning_weight}};
  std::vector<SearchHit> fused = fuse_ranked_lists(lists);
  // The stable sort keeps the fusion's own order among equal scores. The threshold below relies on
  // the sort, since it takes front() as the best score.
  std::stable_sort(fused.begin(), fused.end(),
                   [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });

  const float threshold = fused.empty() ? 0.0f : kFusionKeepShare * fused.front().score;
  for (auto& hit : fused) {
    if (keep_fused_hit(hit, threshold, literal_keys, meaning_top)) {
      outcome.hits.push_back(std::move(hit));
    }
  }
  // Cut before flagging and decorating, so that work is spent only on hits that can be returned.
  // Merging and folding may still leave fewer than the limit.
  if (outcome.hits.size() > request.limit) outcome.hits.resize(request.limit);

  FlagInputs flags;
  // flags borrows the key sets by pointer, so they must stay alive until set_fusion_flags returns.
  flags.literal_keys = &literal_keys;
  flags.meaning_keys = &meaning_keys;
  flags.relation_keys = &near_keys;
  flags.meaning_ran = meaning_ran;
  flags.rarest_term = std::move(*rarest);
  set_fusion_flags(outcome.hits, flags);

  auto tags = query_kind_tags(conn, search.parsed.terms, request.dismissed_keys);
  if (!tags) return std::unexpected(tags.error());
  const auto patterns = groups_to_vocab_terms(search.groups, MatchMode::AllWords);
  if (auto r = decorate(conn, outcome, search.short_query, patterns, *tags); !r) {
    return std::unexpected(r.error());
  }

  // A word missing from every hit is also missing from the first one, so the first hit's missing
  // terms are all the candidates needed. If some page has all words, the outcome's list stays
  // empty.
  if (list_all->empty() && !outcome.hits.empty()) {
    outcome.missing_terms =
        terms_missing_from_all_hits(outcome.hits.front().missing_terms, outcome.hits);
  }
  if (auto r = count_and_cite(conn, outcome); !r) return std::unexpected(r.error());
  // Unlike the exact-words path, a failure to end the transaction is returned in place of the
  // hits.
  if (auto r = tx.end(); !r) return std::unexpected(r.error());
  outcome.used_expansion = !list_vocab.empty();
  return outcome;
}

}  // namespace marl_core::query
