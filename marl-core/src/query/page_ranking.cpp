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

namespace marl_core::query {
namespace {

constexpr std::size_t kMaxBoosts = 3;
constexpr double kBoost = 1.3;
// Pages whose kind and tags are read by one statement, at least.
constexpr std::size_t kMinRound = 64;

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
  for (std::size_t i = 0; i < boosts; ++i) bm25 = bm25 * kBoost;
  return bm25;
}

// The column weights of the ranked statement's bm25 (none: every column 1).
std::span<const double> column_weights(std::uint8_t column_level) {
  static constexpr double kWeights[] = {1.0, 0.6, 0.2, 1.0, 0.5, 0.7};
  switch (column_level) {
    case 0: return {};
    case 1: return std::span(kWeights).first(5);
    default: return std::span(kWeights);
  }
}

std::string rank_call(std::uint8_t column_level) {
  std::string call = fmt::format("{}(pages_fts, ?1", kRankFunction);
  for (const double w : column_weights(column_level)) call += fmt::format(", {}", w);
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

// Keeps the `capacity` best entries; the worst of them on top.
class BestRows {
 public:
  explicit BestRows(std::size_t capacity) : capacity_(capacity) {}
  bool full() const { return rows_.size() >= capacity_; }
  std::size_t size() const { return rows_.size(); }
  const Ranked& worst() const { return rows_.front(); }
  void offer(const Ranked& row) {
    if (capacity_ == 0) return;
    if (!full()) {
      rows_.push_back(row);
      std::push_heap(rows_.begin(), rows_.end(), ranked_before);
    } else if (ranked_before(row, rows_.front())) {
      std::pop_heap(rows_.begin(), rows_.end(), ranked_before);
      rows_.back() = row;
      std::push_heap(rows_.begin(), rows_.end(), ranked_before);
    }
  }
  std::vector<Ranked> take_sorted() {
    std::sort_heap(rows_.begin(), rows_.end(), ranked_before);
    return std::move(rows_);
  }

 private:
  std::size_t capacity_;
  std::vector<Ranked> rows_;
};

// Whether a kind word can only occur in a text that holds a token: it holds
// a letter or digit, which the index's tokenizer always keeps.
bool needs_a_token(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string rowid_list(std::span<const Candidate> round, bool only_boostable) {
  std::string ids = "[";
  for (const Candidate& c : round) {
    if (only_boostable && !c.may_boost) continue;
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

db::DbStatus read_page_tags(db::Connection& conn, std::span<const Candidate> round,
                            std::unordered_map<std::int64_t, PageFacts>& out) {
  auto stmt = conn.prepare_cached(
      "SELECT p.rowid, p.tags FROM json_each(?1) j JOIN pages_fts p ON p.rowid = j.value");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, rowid_list(round, true)); !b) return std::unexpected(b.error());
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    auto rowid = stmt->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    auto it = out.find(*rowid);
    if (it == out.end() || stmt->is_null(1)) continue;
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt->get(), 1));
    const int size = sqlite3_column_bytes(stmt->get(), 1);
    it->second.tags = std::string(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(size));
  }
}

db::DbStatus read_page_rows(db::Connection& conn, std::span<const Candidate> round,
                            std::unordered_map<std::int64_t, PageFacts>& out);

// From the cache when it holds this state of the index.
db::DbStatus read_page_facts(db::Connection& conn, const std::optional<CachedFactsView>& cached,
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
  return read_page_tags(conn, round, out);
}

db::DbStatus read_page_rows(db::Connection& conn, std::span<const Candidate> round,
                            std::unordered_map<std::int64_t, PageFacts>& out) {
  auto stmt = conn.prepare_cached(
      "SELECT m.rowid, m.kind, f.id FROM json_each(?1) j "
      "JOIN pages_meta m ON m.rowid = j.value LEFT JOIN files f ON f.id = m.file_id");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, rowid_list(round, false)); !b) return std::unexpected(b.error());
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto rowid = stmt->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    auto kind = stmt->int64(1);
    if (!kind) return std::unexpected(kind.error());
    PageFacts facts;
    facts.kind = static_cast<int>(std::clamp<std::int64_t>(*kind, 0, 1000));
    auto file_id = stmt->opt_int64(2);
    if (!file_id) return std::unexpected(file_id.error());
    facts.file_id = *file_id;
    out[*rowid] = std::move(facts);
  }
  return {};
}

}  // namespace

db::DbResult<std::vector<RankedPageRow>> rank_matching_pages(db::Connection& conn,
                                                             const KindTags& tags,
                                                             std::string_view match,
                                                             const SearchFilters& filters,
                                                             std::size_t batch, std::size_t offset) {
  if (auto r = install_rank_function(conn); !r) return std::unexpected(r.error());

  const std::size_t boosts =
      tags.column_level >= 1 ? std::min(tags.tags.size(), kMaxBoosts) : std::size_t{0};
  // Pages whose tags hold no token cannot be boosted; asking which those are
  // costs nothing when the page lengths are cached.
  const bool ask_tags =
      boosts > 0 && std::all_of(tags.tags.begin(), tags.tags.begin() + static_cast<std::ptrdiff_t>(boosts),
                                [](const std::string& w) { return needs_a_token(w); });
  const std::string columns = fmt::format("pages_fts.rowid, {}{}", rank_call(tags.column_level),
                                          ask_tags ? fmt::format(", {}(pages_fts)", kTagsFunction) : "");
  const FilterSql filter = build_filter_sql(filters, 2);
  const bool filtered = !filter.sql.empty();
  const std::string sql =
      filtered ? fmt::format("SELECT {} FROM pages_fts "
                             "JOIN pages_meta m ON m.rowid = pages_fts.rowid "
                             "JOIN files f ON f.id = m.file_id WHERE pages_fts MATCH ?1{}",
                             columns, filter.sql)
               : fmt::format("SELECT {} FROM pages_fts WHERE pages_fts MATCH ?1", columns);
  if (batch == 0) return std::vector<RankedPageRow>{};

  // Every matching page with its bm25.
  std::optional<std::vector<Candidate>> from_rows;
  if (!filtered) {
    auto read = candidates_from_phrase_rows(conn, match, tags.column_level, boosts, ask_tags);
    if (!read) return std::unexpected(read.error());
    from_rows = std::move(*read);
  }
  std::vector<Candidate> candidates;
  if (from_rows) {
    candidates = std::move(*from_rows);
  } else {
    auto stmt = conn.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind(1, match); !b) return std::unexpected(b.error());
    if (auto b = bind_filter_values(*stmt, filter, 2); !b) return std::unexpected(b.error());
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      Candidate c;
      c.rowid = sqlite3_column_int64(stmt->get(), 0);
      auto bm25 = stmt->real(1);  // bm25 never gives NULL; a NULL fails like a wrong type
      if (!bm25) return std::unexpected(bm25.error());
      c.bm25 = *bm25;
      c.may_boost = boosts > 0 && (!ask_tags || sqlite3_column_int(stmt->get(), 2) != 0);
      c.bound = c.may_boost ? boosted(c.bm25, boosts) : c.bm25;
      candidates.push_back(c);
    }
  }

  const std::size_t wanted =
      offset > std::numeric_limits<std::size_t>::max() - batch ? candidates.size() : offset + batch;

  // Candidates come off the heap in the order of the best rank they can
  // reach, a round at a time, and a page's rank is read when it comes off.
  // Stop once the worst of the `wanted` best ordinary pages is better than
  // anything the next page could reach.
  const auto heap_order = [](const Candidate& a, const Candidate& b) {
    return before(b.bound, b.rowid, a.bound, a.rowid);  // min-heap
  };
  std::make_heap(candidates.begin(), candidates.end(), heap_order);
  auto end = candidates.end();
  BestRows ordinary(wanted);
  BestRows listing(wanted);  // contents and reference pages, ranked after all others
  std::unordered_map<std::int64_t, PageFacts> facts;
  const std::optional<CachedFactsView> cached_facts = cached_page_facts(conn);
  bool done = false;
  while (!done && end != candidates.begin()) {
    const std::size_t round_size =
        std::max(kMinRound, ordinary.full() ? 0 : wanted - ordinary.size());
    const auto round_end = end;
    while (end != candidates.begin() && static_cast<std::size_t>(round_end - end) < round_size) {
      if (ordinary.full() && ordinary.worst().rank < candidates.front().bound) {
        done = true;
        break;
      }
      std::pop_heap(candidates.begin(), end, heap_order);
      --end;
    }
    const std::span<const Candidate> round(end, round_end);
    if (round.empty()) break;
    if (auto r = read_page_facts(conn, cached_facts, round, facts); !r) return std::unexpected(r.error());
    for (const Candidate& c : round) {
      auto it = facts.find(c.rowid);
      if (it == facts.end()) continue;
      const PageFacts& f = it->second;
      double rank = c.bm25;
      for (std::size_t i = 0; c.may_boost && i < boosts; ++i) {
        // instr(tags, word) > 0; NULL tags never boost.
        const bool has = f.tags && f.tags->find(tags.tags[i]) != std::string::npos;
        rank = rank * (has ? kBoost : 1.0);
      }
      (f.kind == 3 || f.kind == 5 ? listing : ordinary).offer(Ranked{rank, c.rowid, f.file_id});
    }
  }

  std::vector<Ranked> order = ordinary.take_sorted();
  if (order.size() < wanted) {
    for (const Ranked& r : listing.take_sorted()) {
      if (order.size() == wanted) break;
      order.push_back(r);
    }
  }
  std::vector<RankedPageRow> out;
  for (std::size_t i = offset; i < order.size(); ++i) {
    out.push_back(RankedPageRow{order[i].rowid, order[i].rank, order[i].file_id});
  }
  return out;
}

}  // namespace marl_core::query
