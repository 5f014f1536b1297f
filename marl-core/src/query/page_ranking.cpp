#include "query/page_ranking.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "query/fts_phrases.h"
#include "query/fts_rank.h"
#include "query/phrase_rows.h"
#include "query/rank_constants.h"

namespace marl_core::query {
namespace {

// Pages taken off the candidates at once, first (each round doubles).
constexpr std::size_t kFirstRound = 64;

struct Candidate {
  double bm25 = 0;
  double bound = 0;  // the best rank the page can reach: bm25, boosted when it may be
  std::int64_t rowid = 0;
  bool may_boost = false;
};

struct Ranked {
  double rank = 0;
  std::int64_t rowid = 0;
  std::optional<std::int64_t> file_id;
};

// Strict order of the statement: lower rank first, then lower rowid.
bool before(double a_rank, std::int64_t a_rowid, double b_rank, std::int64_t b_rowid) {
  if (a_rank != b_rank) return a_rank < b_rank;
  return a_rowid < b_rowid;
}
bool ranked_before(const Ranked& a, const Ranked& b) {
  return before(a.rank, a.rowid, b.rank, b.rowid);
}

// A page's rank after `boosts` factors, in the statement's order of
// multiplication (left to right).
double boosted(double bm25, std::size_t boosts) {
  for (std::size_t i = 0; i < boosts; ++i) bm25 = bm25 * kKindBoost;
  return bm25;
}

std::string rank_call(std::uint8_t column_level) {
  std::string call = fmt::format("{}(pages_fts, ?1", kRankFunction);
  for (const double w : column_weights(column_level)) call += ", " + sql_number(w);
  return call + ")";
}

bool has_only_and_or(const FtsNode& node) {
  if (node.op == FtsNode::Op::Phrase) return true;
  if (node.op != FtsNode::Op::And && node.op != FtsNode::Op::Or) return false;
  return std::all_of(node.children.begin(), node.children.end(),
                     [](const FtsNode& c) { return has_only_and_or(c); });
}

// The matching pages with their bm25 from one enumeration of phrases: read
// now when the expression is a disjunction, else a kept enumeration of the
// same phrases. Nothing when neither applies; the caller then asks the index.
db::DbResult<std::optional<std::vector<Candidate>>> candidates_from_phrase_rows(
    db::Connection& conn, std::string_view match, std::uint8_t column_level, std::size_t boosts,
    bool ask_tags) {
  using Out = std::optional<std::vector<Candidate>>;
  const auto parsed = parse_fts_expression(match);
  if (!parsed || !has_only_and_or(parsed->root)) return Out();
  const PhraseColumns columns = phrase_columns(*parsed);
  if (parsed->keys.size() > 64) return Out();
  const auto weights = column_weights(column_level);
  std::shared_ptr<const PhraseRows> rows = kept_phrase_rows(conn, columns.keys, weights);
  if (rows && ask_tags && !rows->has_tags) rows.reset();
  // Every page of a reading of this very disjunction matches it.
  bool all_match = false;
  if (!rows && is_disjunction(parsed->root)) {
    auto read = read_phrase_rows(conn, match, *parsed, weights, ask_tags);
    if (!read) return std::unexpected(read.error());
    rows = std::move(*read);
    all_match = true;
  }
  if (!rows) return Out();

  // Each phrase of the expression as a column of the reading (which may
  // hold more phrases, in another order).
  std::vector<std::size_t> column_of_phrase;
  std::vector<double> idf;
  for (const std::size_t k : columns.column_of_phrase) {
    const auto at = std::find(rows->keys.begin(), rows->keys.end(), columns.keys[k]);
    column_of_phrase.push_back(static_cast<std::size_t>(at - rows->keys.begin()));
    idf.push_back(phrase_idf(rows->total_pages, rows->pages_with[column_of_phrase.back()]));
  }
  // Which of the expression's phrases each page holds; a page matches when
  // some count, and the phrases that do not count add nothing to its bm25.
  std::vector<double> freq(column_of_phrase.size());
  std::vector<Candidate> out;
  for (std::size_t r = 0; r < rows->rowids.size(); ++r) {
    const double* row_freq = rows->freq.data() + r * rows->keys.size();
    if (all_match) {
      for (std::size_t i = 0; i < freq.size(); ++i) freq[i] = row_freq[column_of_phrase[i]];
    } else {
      std::uint64_t held = 0;
      for (std::size_t i = 0; i < column_of_phrase.size(); ++i) {
        held |= ((rows->held[r] >> column_of_phrase[i]) & 1) << i;
      }
      const std::uint64_t counted = counted_phrases(parsed->root, held);
      if (counted == 0) continue;
      for (std::size_t i = 0; i < freq.size(); ++i) {
        freq[i] = (counted >> i & 1) != 0 ? row_freq[column_of_phrase[i]] : 0.0;
      }
    }
    Candidate c;
    c.rowid = rows->rowids[r];
    c.bm25 = phrase_rows_bm25(rows->lengths[r], rows->average_length, idf, freq);
    c.may_boost = boosts > 0 && (!ask_tags || rows->tags[r] != 0);
    c.bound = c.may_boost ? boosted(c.bm25, boosts) : c.bm25;
    out.push_back(c);
  }
  return Out(std::move(out));
}

// Whether a kind word can only occur in a text that holds a token: it holds
// a letter or digit, which the index's tokenizer always keeps.
bool needs_a_token(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string rowid_list(std::span<const Candidate> round) {
  std::string ids = "[";
  for (const Candidate& c : round) {
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(c.rowid);
  }
  ids += ']';
  return ids;
}

// The kind and file of several candidates, read by one statement, and the
// tags of those that may be boosted by another. A page without a pages_meta
// row is left out: the ranked statement's join drops such a page.
struct PageFacts {
  int kind = 0;
  std::optional<std::int64_t> file_id;  // none: the page's file row is missing
  std::optional<std::string> tags;  // NULL tags stay empty: they never boost
};

// The tags of the pages of the round that a kind word may boost: kept ones
// from the cache, the others read (and kept).
db::DbStatus read_page_tags(db::Connection& conn, std::optional<CachedFactsView>& cached,
                            std::span<const Candidate> round,
                            std::unordered_map<std::int64_t, PageFacts>& out) {
  std::string ids = "[";
  for (const Candidate& c : round) {
    if (!c.may_boost) continue;
    auto it = out.find(c.rowid);
    if (it == out.end()) continue;
    if (const auto* kept = cached ? cached->tags(c.rowid) : nullptr) {
      it->second.tags = *kept;
      continue;
    }
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(c.rowid);
    if (cached) cached->keep_tags(c.rowid, std::nullopt);  // a page without a row stays so
  }
  ids += ']';
  if (ids.size() == 2) return {};
  auto stmt = conn.prepare_cached(
      "SELECT p.rowid, p.tags FROM json_each(?1) j JOIN pages_fts p ON p.rowid = j.value");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, ids); !b) return std::unexpected(b.error());
  return stmt->for_each_row<std::int64_t, std::optional<std::string_view>>(
      [&](std::int64_t rowid, std::optional<std::string_view> tags) {
        auto it = out.find(rowid);
        if (it == out.end() || !tags) return;
        it->second.tags = std::string(*tags);
        if (cached) cached->keep_tags(rowid, it->second.tags);
      });
}

db::DbStatus read_page_rows(db::Connection& conn, std::span<const Candidate> round,
                            std::unordered_map<std::int64_t, PageFacts>& out);

// From the cache when it holds this state of the index.
db::DbStatus read_page_facts(db::Connection& conn, std::optional<CachedFactsView>& cached,
                             std::span<const Candidate> round,
                             std::unordered_map<std::int64_t, PageFacts>& out) {
  out.clear();
  if (cached) {
    for (const Candidate& c : round) {
      if (const auto f = cached->find(c.rowid)) out[c.rowid] = PageFacts{f->kind, f->file_id, std::nullopt};
    }
  } else if (auto r = read_page_rows(conn, round, out); !r) {
    return r;
  }
  if (std::none_of(round.begin(), round.end(), [](const Candidate& c) { return c.may_boost; })) {
    return {};
  }
  return read_page_tags(conn, cached, round, out);
}

db::DbStatus read_page_rows(db::Connection& conn, std::span<const Candidate> round,
                            std::unordered_map<std::int64_t, PageFacts>& out) {
  auto stmt = conn.prepare_cached(
      "SELECT m.rowid, m.kind, f.id FROM json_each(?1) j "
      "JOIN pages_meta m ON m.rowid = j.value LEFT JOIN files f ON f.id = m.file_id");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, rowid_list(round)); !b) return std::unexpected(b.error());
  return stmt->for_each_row<std::int64_t, std::int64_t, std::optional<std::int64_t>>(
      [&](std::int64_t rowid, std::int64_t kind, std::optional<std::int64_t> file_id) {
        const int clamped = static_cast<int>(std::clamp<std::int64_t>(kind, 0, 1000));
        out[rowid] = PageFacts{clamped, file_id, std::nullopt};
      });
}

}  // namespace

struct RankedPageStream::State {
  db::Connection* conn = nullptr;
  KindTags tags;
  std::size_t boosts = 0;
  std::size_t wanted = 0;   // rows the stream gives at most
  std::size_t given = 0;
  std::vector<Candidate> candidates;  // a min-heap by bound over [begin, end)
  std::size_t end = 0;
  std::size_t round = kFirstRound;
  std::vector<Ranked> ready;    // ranked ordinary pages, a min-heap by rank
  std::vector<Ranked> listing;  // contents and reference pages, ranked after all others
  bool listing_sorted = false;
  std::size_t listing_next = 0;
  std::unordered_map<std::int64_t, PageFacts> facts;
  std::optional<CachedFactsView> cached_facts;
};

namespace {

bool candidate_heap_order(const Candidate& a, const Candidate& b) {
  return before(b.bound, b.rowid, a.bound, a.rowid);  // min-heap
}
bool ready_heap_order(const Ranked& a, const Ranked& b) { return ranked_before(b, a); }

// Every matching page with its bm25 and the best rank it can reach.
db::DbResult<std::vector<Candidate>> match_candidates(db::Connection& conn, const KindTags& tags,
                                                      std::string_view match,
                                                      const SearchFilters& filters, std::size_t boosts) {
  // Pages whose tags hold no token cannot be boosted; asking which those are
  // costs nothing when the page lengths are cached.
  const bool ask_tags =
      boosts > 0 && std::all_of(tags.tags.begin(), tags.tags.begin() + static_cast<std::ptrdiff_t>(boosts),
                                [](const std::string& w) { return needs_a_token(w); });
  const FilterSql filter = build_filter_sql(filters, 2);
  const bool filtered = !filter.sql.empty();
  if (!filtered) {
    auto read = candidates_from_phrase_rows(conn, match, tags.column_level, boosts, ask_tags);
    if (!read) return std::unexpected(read.error());
    if (*read) return std::move(**read);
  }
  // The third column tells whether a page's tags hold a token; 1 (any page
  // may be boosted) when that is not asked.
  const std::string columns =
      fmt::format("pages_fts.rowid, {}, {}", rank_call(tags.column_level),
                  ask_tags ? fmt::format("{}(pages_fts)", kTagsFunction) : std::string("1"));
  const std::string sql =
      filtered ? fmt::format("SELECT {} FROM pages_fts "
                             "JOIN pages_meta m ON m.rowid = pages_fts.rowid "
                             "JOIN files f ON f.id = m.file_id WHERE pages_fts MATCH ?1{}",
                             columns, filter.sql)
               : fmt::format("SELECT {} FROM pages_fts WHERE pages_fts MATCH ?1", columns);
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, match); !b) return std::unexpected(b.error());
  if (auto b = bind_filter_values(*stmt, filter, 2); !b) return std::unexpected(b.error());
  std::vector<Candidate> candidates;
  // bm25 never gives NULL; a NULL fails like a wrong type.
  const auto read = stmt->for_each_row<std::int64_t, double, std::int64_t>(
      [&](std::int64_t rowid, double bm25, std::int64_t has_tags) {
        Candidate c;
        c.rowid = rowid;
        c.bm25 = bm25;
        c.may_boost = boosts > 0 && has_tags != 0;
        c.bound = c.may_boost ? boosted(c.bm25, boosts) : c.bm25;
        candidates.push_back(c);
      });
  if (!read) return std::unexpected(read.error());
  return candidates;
}

}  // namespace

RankedPageStream::RankedPageStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
RankedPageStream::RankedPageStream(RankedPageStream&&) noexcept = default;
RankedPageStream& RankedPageStream::operator=(RankedPageStream&&) noexcept = default;
RankedPageStream::~RankedPageStream() = default;

db::DbResult<RankedPageStream> RankedPageStream::open(db::Connection& conn, const KindTags& tags,
                                                      std::string_view match,
                                                      const SearchFilters& filters, std::size_t wanted) {
  if (auto r = install_rank_function(conn); !r) return std::unexpected(r.error());
  auto state = std::make_unique<State>();
  state->conn = &conn;
  state->tags = tags;
  state->boosts =
      tags.column_level >= 1 ? std::min(tags.tags.size(), kMaxKindBoosts) : std::size_t{0};
  state->wanted = wanted;
  if (wanted > 0) {
    auto candidates = match_candidates(conn, tags, match, filters, state->boosts);
    if (!candidates) return std::unexpected(candidates.error());
    state->candidates = std::move(*candidates);
    std::make_heap(state->candidates.begin(), state->candidates.end(), candidate_heap_order);
    state->end = state->candidates.size();
    state->cached_facts = cached_page_facts(conn);
  }
  return RankedPageStream(std::move(state));
}

// Pages come off the candidate heap in the order of the best rank they can
// reach, a round at a time (rounds grow, so that few statements read facts
// when many pages are wanted), and a page's rank is read when it comes off.
// A ranked page is given once nothing left can reach a better place.
db::DbResult<std::optional<RankedPageRow>> RankedPageStream::next() {
  State& st = *state_;
  if (st.given >= st.wanted) return std::optional<RankedPageRow>();
  while (true) {
    if (!st.ready.empty()) {
      const Ranked& best = st.ready.front();
      const bool settled = st.end == 0 || before(best.rank, best.rowid, st.candidates.front().bound,
                                                 st.candidates.front().rowid);
      if (settled) {
        std::pop_heap(st.ready.begin(), st.ready.end(), ready_heap_order);
        const Ranked r = st.ready.back();
        st.ready.pop_back();
        ++st.given;
        return std::optional(RankedPageRow{r.rowid, r.rank, r.file_id});
      }
    }
    if (st.end == 0) break;
    const std::size_t round_end = st.end;
    while (st.end > 0 && round_end - st.end < st.round) {
      std::pop_heap(st.candidates.begin(), st.candidates.begin() + static_cast<std::ptrdiff_t>(st.end),
                    candidate_heap_order);
      --st.end;
    }
    st.round *= 2;
    const std::span<const Candidate> round(st.candidates.data() + st.end, round_end - st.end);
    if (auto r = read_page_facts(*st.conn, st.cached_facts, round, st.facts); !r) {
      return std::unexpected(r.error());
    }
    for (const Candidate& c : round) {
      auto it = st.facts.find(c.rowid);
      if (it == st.facts.end()) continue;  // no pages_meta row: the statement's join drops it
      const PageFacts& f = it->second;
      double rank = c.bm25;
      for (std::size_t i = 0; c.may_boost && i < st.boosts; ++i) {
        // instr(tags, word) > 0; NULL tags never boost.
        const bool has = f.tags && f.tags->find(st.tags.tags[i]) != std::string::npos;
        rank = rank * (has ? kKindBoost : 1.0);
      }
      const Ranked ranked{rank, c.rowid, f.file_id};
      if (is_listed_last(f.kind)) {
        st.listing.push_back(ranked);
      } else {
        st.ready.push_back(ranked);
        std::push_heap(st.ready.begin(), st.ready.end(), ready_heap_order);
      }
    }
  }
  // Every ordinary page is given: the contents and reference pages follow.
  if (!st.listing_sorted) {
    std::sort(st.listing.begin(), st.listing.end(), ranked_before);
    st.listing_sorted = true;
  }
  if (st.listing_next == st.listing.size()) return std::optional<RankedPageRow>();
  const Ranked& r = st.listing[st.listing_next++];
  ++st.given;
  return std::optional(RankedPageRow{r.rowid, r.rank, r.file_id});
}

db::DbResult<std::vector<RankedPageRow>> rank_matching_pages(db::Connection& conn,
                                                             const KindTags& tags,
                                                             std::string_view match,
                                                             const SearchFilters& filters,
                                                             std::size_t batch, std::size_t offset) {
  const std::size_t wanted =
      offset > std::numeric_limits<std::size_t>::max() - batch ? std::numeric_limits<std::size_t>::max()
                                                               : offset + batch;
  auto stream = RankedPageStream::open(conn, tags, match, filters, batch == 0 ? 0 : wanted);
  if (!stream) return std::unexpected(stream.error());
  std::vector<RankedPageRow> out;
  for (std::size_t i = 0;; ++i) {
    auto row = stream->next();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (i >= offset) out.push_back(**row);
  }
  return out;
}

}  // namespace marl_core::query
