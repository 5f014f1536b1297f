#include "query/phrase_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "query/rank_cache.h"

namespace marl_core::query {
namespace detail {
namespace {

// Per statement of `marl_collect_rows`: where its pages go.
struct RowCollector {
  PhraseRows* rows = nullptr;
  std::vector<std::size_t> column_of_phrase;
  bool want_tags = false;
  bool started = false;
  bool misnumbered = false;  // the index numbers the phrases otherwise
  std::optional<std::int64_t> version;  // read-only: the data version read at
  const PageLengths* lengths = nullptr;
  std::vector<std::uint8_t> seen;  // per column, for the current page
};

int start_collecting(const Fts5ExtensionApi* api, Fts5Context* fts, LengthCache& cache,
                     RowCollector& c) {
  c.started = true;
  if (api->xPhraseCount(fts) != static_cast<int>(c.column_of_phrase.size())) {
    c.misnumbered = true;
    return SQLITE_ABORT;
  }
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return rc;
  c.rows->total_pages = rows;
  c.rows->average_length = static_cast<double>(tokens) / static_cast<double>(rows);
  if (sqlite3_db_readonly(cache.db, "main") == 1) {
    c.version = read_data_version(cache.db);
    // Pages read without the cache count towards its rebuild once read.
    if (c.version) c.lengths = cached_lengths(cache, *c.version, 0, rows);
  }
  ++(c.lengths != nullptr ? cache.stats.cached_queries : cache.stats.uncached_queries);
  c.rows->has_tags = c.want_tags || c.lengths != nullptr;
  c.seen.assign(c.rows->keys.size(), 0);
  return SQLITE_OK;
}

}  // namespace

void collect_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx,
                      int argc, sqlite3_value** argv) {
  auto& cache = *static_cast<LengthCache*>(api->xUserData(fts));
  auto* c = argc == 1 ? static_cast<RowCollector*>(sqlite3_value_pointer(argv[0], kCollectorType))
                      : nullptr;
  if (c == nullptr) {
    sqlite3_result_error_code(ctx, SQLITE_MISUSE);
    return;
  }
  int rc = c->started ? SQLITE_OK : start_collecting(api, fts, cache, *c);
  PhraseRows& out = *c->rows;
  const std::size_t keys = out.keys.size();
  if (rc == SQLITE_OK) {
    const sqlite3_int64 rowid = api->xRowid(fts);
    std::int32_t cached = c->lengths != nullptr ? c->lengths->find(rowid) : -1;
    std::int32_t length = cached & kLengthMask;
    bool tags = (cached & kHasTags) != 0;
    if (cached < 0) {
      int tokens = 0;
      rc = api->xColumnSize(fts, -1, &tokens);
      length = tokens;
      tags = false;
      if (rc == SQLITE_OK && out.has_tags && api->xColumnCount(fts) > kTagsColumn) {
        rc = api->xColumnSize(fts, kTagsColumn, &tokens);
        tags = tokens > 0;
      }
    }
    const std::size_t base = out.freq.size();
    out.freq.resize(base + keys, 0.0);
    std::fill(c->seen.begin(), c->seen.end(), 0);
    std::uint64_t held = 0;
    for (std::size_t i = 0; rc == SQLITE_OK && i < c->column_of_phrase.size(); ++i) {
      const std::size_t column = c->column_of_phrase[i];
      if (c->seen[column] != 0) continue;  // the same phrase again
      c->seen[column] = 1;
      double freq = 0.0;
      bool any = false;
      Fts5PhraseIter iter;
      int col = 0, offset = 0;
      rc = api->xPhraseFirst(fts, static_cast<int>(i), &iter, &col, &offset);
      for (; rc == SQLITE_OK && col >= 0; api->xPhraseNext(fts, &iter, &col, &offset)) {
        const auto w = static_cast<std::size_t>(col);
        freq += w < out.weights.size() ? out.weights[w] : 1.0;
        any = true;
      }
      out.freq[base + column] = freq;
      if (any) held |= std::uint64_t{1} << column;
    }
    out.rowids.push_back(rowid);
    out.lengths.push_back(length);
    out.held.push_back(held);
    if (out.has_tags) out.tags.push_back(tags ? 1 : 0);
  }
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_int(ctx, 0);
}

}  // namespace detail

using namespace detail;

PhraseColumns phrase_columns(const FtsExpression& expression) {
  PhraseColumns out;
  for (const auto& key : expression.keys) {
    auto it = std::find(out.keys.begin(), out.keys.end(), key);
    out.column_of_phrase.push_back(static_cast<std::size_t>(it - out.keys.begin()));
    if (it == out.keys.end()) out.keys.push_back(key);
  }
  return out;
}

db::DbResult<std::shared_ptr<const PhraseRows>> read_phrase_rows(
    db::Connection& conn, std::string_view match, const FtsExpression& expression,
    std::span<const double> weights, bool want_tags) {
  if (auto r = install_rank_function(conn); !r) return std::unexpected(r.error());
  LengthCache* cache = cache_of(conn.raw());
  if (cache == nullptr) return std::shared_ptr<const PhraseRows>();
  PhraseColumns columns = phrase_columns(expression);
  if (columns.keys.size() > 64) return std::shared_ptr<const PhraseRows>();
  auto rows = std::make_shared<PhraseRows>();
  rows->keys = std::move(columns.keys);
  rows->weights.assign(weights.begin(), weights.end());
  RowCollector collector;
  collector.rows = rows.get();
  collector.column_of_phrase = std::move(columns.column_of_phrase);
  collector.want_tags = want_tags;

  // The function keeps each page and answers 0, so the statement reads every
  // page in one step and returns none.
  auto stmt = conn.prepare_cached(fmt::format(
      "SELECT 1 FROM pages_fts WHERE pages_fts MATCH ?1 AND {}(pages_fts, ?2)", kCollectFunction));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind(1, match); !b) return std::unexpected(b.error());
  sqlite3_bind_pointer(stmt->get(), 2, &collector, kCollectorType, nullptr);
  auto done = stmt->step();
  stmt->reset();
  sqlite3_clear_bindings(stmt->get());  // the collector lives on this stack
  if (!done) {
    if (collector.misnumbered) return std::shared_ptr<const PhraseRows>();
    return std::unexpected(done.error());
  }
  if (!collector.started) {
    // No page matches: nothing was asked of the module, nor is needed.
    rows->has_tags = true;
  }
  rows->pages_with.assign(rows->keys.size(), 0);
  for (const std::uint64_t held : rows->held) {
    for (std::size_t k = 0; k < rows->keys.size(); ++k) rows->pages_with[k] += (held >> k) & 1;
  }
  if (collector.version) {
    // Read without the cache: counts towards rebuilding it, which happens
    // now (still in the caller's snapshot) once it has paid.
    if (collector.lengths == nullptr) {
      cached_lengths(*cache, *collector.version, static_cast<std::int64_t>(rows->rowids.size()),
                     rows->total_pages);
    }
    if (cache->counts_version != collector.version) {
      cache->phrase_pages.clear();
      cache->counts_version = collector.version;
    }
    if (cache->phrase_pages.size() + rows->keys.size() <= kMaxKeptCounts) {
      for (std::size_t k = 0; k < rows->keys.size(); ++k) {
        cache->phrase_pages.emplace(rows->keys[k], rows->pages_with[k]);
      }
    }
    if (cache->rows_version != collector.version) {
      cache->kept_rows.clear();
      cache->rows_version = collector.version;
    }
    if (rows->rowids.size() <= kMaxKeptPages) {
      std::size_t pages = rows->rowids.size();
      for (const auto& kept : cache->kept_rows) pages += kept->rowids.size();
      while (!cache->kept_rows.empty() &&
             (cache->kept_rows.size() >= kMaxKeptRows || pages > kMaxKeptPages)) {
        pages -= cache->kept_rows.front()->rowids.size();
        cache->kept_rows.erase(cache->kept_rows.begin());
      }
      cache->kept_rows.push_back(rows);
    }
  }
  return std::shared_ptr<const PhraseRows>(std::move(rows));
}

std::shared_ptr<const PhraseRows> kept_phrase_rows(db::Connection& conn,
                                                   const std::vector<std::string>& keys,
                                                   std::span<const double> weights) {
  LengthCache* cache = cache_of(conn.raw());
  if (cache == nullptr || cache->kept_rows.empty()) return nullptr;
  if (sqlite3_db_readonly(cache->db, "main") != 1) return nullptr;
  const auto version = read_data_version(cache->db);
  if (!version || cache->rows_version != version) return nullptr;
  for (auto it = cache->kept_rows.rbegin(); it != cache->kept_rows.rend(); ++it) {
    const PhraseRows& rows = **it;
    if (!std::equal(rows.weights.begin(), rows.weights.end(), weights.begin(), weights.end())) continue;
    // Every phrase must be read, and be on some page: a phrase without a
    // token in it is one the index drops from an expression, which it
    // alone decides.
    const bool covered = std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
      auto at = std::find(rows.keys.begin(), rows.keys.end(), key);
      return at != rows.keys.end() && rows.pages_with[static_cast<std::size_t>(at - rows.keys.begin())] > 0;
    });
    if (!covered) continue;
    ++cache->stats.kept_enumerations;
    return *it;
  }
  return nullptr;
}

double phrase_idf(std::int64_t total_pages, std::int64_t pages_with) {
  // The inverse document frequency, floored at a tiny positive value for
  // phrases found on more than half of the pages.
  double idf = std::log((total_pages - pages_with + 0.5) / (pages_with + 0.5));
  if (idf <= 0.0) idf = 1e-6;
  return idf;
}

double phrase_rows_bm25(std::int32_t length, double average_length, std::span<const double> idf,
                        std::span<const double> freq) {
  const double tokens = static_cast<double>(length);
  // Written term by term as bm25() writes it, so that the result is the same
  // double; a phrase that does not count adds zero.
  double score = 0.0;
  for (std::size_t i = 0; i < idf.size(); ++i) {
    score += idf[i] * ((freq[i] * (kK1 + 1.0)) / (freq[i] + kK1 * (1 - kB + kB * tokens / average_length)));
  }
  return -1.0 * score;
}

}  // namespace marl_core::query
