#include "query/page_ranking.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "query/fts_rank.h"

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

std::string rank_call(std::uint8_t column_level) {
  switch (column_level) {
    case 0: return fmt::format("{}(pages_fts, ?1)", kRankFunction);
    case 1: return fmt::format("{}(pages_fts, ?1, 1.0, 0.6, 0.2, 1.0, 0.5)", kRankFunction);
    default: return fmt::format("{}(pages_fts, ?1, 1.0, 0.6, 0.2, 1.0, 0.5, 0.7)", kRankFunction);
  }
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

db::DbStatus read_page_facts(db::Connection& conn, std::span<const Candidate> round,
                             std::unordered_map<std::int64_t, PageFacts>& out) {
  out.clear();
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
  if (std::none_of(round.begin(), round.end(), [](const Candidate& c) { return c.may_boost; })) {
    return {};
  }
  return read_page_tags(conn, round, out);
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
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, match); !b) return std::unexpected(b.error());
  if (auto b = bind_filter_values(*stmt, filter, 2); !b) return std::unexpected(b.error());
  if (batch == 0) return std::vector<RankedPageRow>{};

  // Every matching page with its bm25.
  std::vector<Candidate> candidates;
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
    if (auto r = read_page_facts(conn, round, facts); !r) return std::unexpected(r.error());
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
