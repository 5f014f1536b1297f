#include "query/page_ranking.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "query/fts_rank.h"

namespace marl_core::query {
namespace {

constexpr std::size_t kMaxBoosts = 3;
constexpr double kBoost = 1.3;

struct Candidate {
  double bm25 = 0;
  std::int64_t rowid = 0;
  int kind = -1;  // -1: not read yet; else clamped to 0..1000 (only 3 and 5 matter)
};

struct Ranked {
  double rank = 0;
  std::int64_t rowid = 0;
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
    case 0: return fmt::format("{}(pages_fts)", kRankFunction);
    case 1: return fmt::format("{}(pages_fts, 1.0, 0.6, 0.2, 1.0, 0.5)", kRankFunction);
    default: return fmt::format("{}(pages_fts, 1.0, 0.6, 0.2, 1.0, 0.5, 0.7)", kRankFunction);
  }
}

// Keeps the `capacity` best entries; the worst of them on top.
class BestRows {
 public:
  explicit BestRows(std::size_t capacity) : capacity_(capacity) {}
  bool full() const { return rows_.size() >= capacity_; }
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

// Reads the kind (when not known) and the tags (when boosts apply) of one
// candidate. Nothing when the page has no row in pages_meta: the statement's
// join drops such a page.
struct PageFacts {
  int kind = 0;
  std::optional<std::string> tags;
};

db::DbResult<std::optional<PageFacts>> read_page_facts(db::Connection& conn, const Candidate& c,
                                                       bool want_tags) {
  PageFacts facts;
  if (c.kind < 0) {
    auto stmt = conn.prepare_cached("SELECT kind FROM pages_meta WHERE rowid = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind(1, c.rowid); !b) return std::unexpected(b.error());
    auto kind = db::optional_int64(*stmt);
    if (!kind) return std::unexpected(kind.error());
    if (!*kind) return std::optional<PageFacts>();
    facts.kind = static_cast<int>(std::clamp<std::int64_t>(**kind, 0, 1000));
  } else {
    facts.kind = c.kind;
  }
  if (want_tags) {
    auto stmt = conn.prepare_cached("SELECT tags FROM pages_fts WHERE rowid = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind(1, c.rowid); !b) return std::unexpected(b.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row && !stmt->is_null(0)) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt->get(), 0));
      const int size = sqlite3_column_bytes(stmt->get(), 0);
      facts.tags = std::string(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(size));
    }
  }
  return std::optional<PageFacts>(std::move(facts));
}

}  // namespace

db::DbResult<std::vector<RankedPageRow>> rank_matching_pages(db::Connection& conn,
                                                             const KindTags& tags,
                                                             std::string_view match,
                                                             const SearchFilters& filters,
                                                             std::size_t batch, std::size_t offset) {
  if (auto r = install_rank_function(conn); !r) return std::unexpected(r.error());

  const FilterSql filter = build_filter_sql(filters, 2);
  const bool filtered = !filter.sql.empty();
  const std::string sql =
      filtered ? fmt::format("SELECT pages_fts.rowid, {}, m.kind FROM pages_fts "
                             "JOIN pages_meta m ON m.rowid = pages_fts.rowid "
                             "JOIN files f ON f.id = m.file_id WHERE pages_fts MATCH ?1{}",
                             rank_call(tags.column_level), filter.sql)
               : fmt::format("SELECT pages_fts.rowid, {} FROM pages_fts WHERE pages_fts MATCH ?1",
                             rank_call(tags.column_level));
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
    if (filtered) {
      auto kind = stmt->int64(2);
      if (!kind) return std::unexpected(kind.error());
      c.kind = static_cast<int>(std::clamp<std::int64_t>(*kind, 0, 1000));
    }
    candidates.push_back(c);
  }

  const std::size_t boosts =
      tags.column_level >= 1 ? std::min(tags.tags.size(), kMaxBoosts) : std::size_t{0};
  const std::size_t wanted =
      offset > std::numeric_limits<std::size_t>::max() - batch ? candidates.size() : offset + batch;

  // Candidates come off the heap in bm25 order; a page's rank is read when it
  // comes off. Stop once the worst of the `wanted` best ordinary pages is
  // better than anything the next page could reach with every boost.
  const auto heap_order = [](const Candidate& a, const Candidate& b) {
    return before(b.bm25, b.rowid, a.bm25, a.rowid);  // min-heap
  };
  std::make_heap(candidates.begin(), candidates.end(), heap_order);
  auto end = candidates.end();
  BestRows ordinary(wanted);
  BestRows listing(wanted);  // contents and reference pages, ranked after all others
  while (end != candidates.begin()) {
    if (ordinary.full()) {
      const double reachable = boosted(candidates.front().bm25, boosts);
      if (ordinary.worst().rank < reachable) break;
    }
    std::pop_heap(candidates.begin(), end, heap_order);
    --end;
    const Candidate& c = *end;
    auto facts = read_page_facts(conn, c, boosts > 0);
    if (!facts) return std::unexpected(facts.error());
    if (!*facts) continue;
    double rank = c.bm25;
    for (std::size_t i = 0; i < boosts; ++i) {
      // instr(tags, word) > 0; NULL tags never boost.
      const bool has = (*facts)->tags && (*facts)->tags->find(tags.tags[i]) != std::string::npos;
      rank = rank * (has ? kBoost : 1.0);
    }
    const int kind = (*facts)->kind;
    (kind == 3 || kind == 5 ? listing : ordinary).offer(Ranked{rank, c.rowid});
  }

  std::vector<Ranked> order = ordinary.take_sorted();
  if (order.size() < wanted) {
    for (const Ranked& r : listing.take_sorted()) {
      if (order.size() == wanted) break;
      order.push_back(r);
    }
  }
  std::vector<RankedPageRow> out;
  for (std::size_t i = offset; i < order.size(); ++i) out.push_back(RankedPageRow{order[i].rowid, order[i].rank});
  return out;
}

}  // namespace marl_core::query
