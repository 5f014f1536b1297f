#include "query/fts_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "query/fts_phrases.h"

namespace marl_core::query {
namespace {

// bm25's constants, as SQLite's full-text module uses them.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// What the cache holds per page, packed: the page's token count (all
// columns) in the low 30 bits, and whether its tags column holds a token.
constexpr std::int32_t kLengthMask = 0x3fffffff;
constexpr std::int32_t kHasTags = 0x40000000;
// The tags column of pages_fts (in every layout that has one).
constexpr int kTagsColumn = 4;

// Page lengths by rowid: a vector indexed by rowid while the rowids are
// compact, sorted pairs otherwise (an index whose files were re-read many
// times has large rowids with wide gaps).
class PageLengths {
 public:
  void assign(std::vector<std::pair<std::int64_t, std::int32_t>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    dense_.clear();
    sparse_.clear();
    const std::int64_t top = pairs.empty() ? -1 : pairs.back().first;
    if (!pairs.empty() && pairs.front().first >= 0 &&
        top < 4 * static_cast<std::int64_t>(pairs.size()) + 65536) {
      dense_.assign(static_cast<std::size_t>(top) + 1, -1);
      for (const auto& [rowid, length] : pairs) dense_[static_cast<std::size_t>(rowid)] = length;
    } else {
      sparse_ = std::move(pairs);
    }
  }
  // -1 when the page is not cached.
  std::int32_t find(std::int64_t rowid) const {
    if (!dense_.empty()) {
      return rowid >= 0 && static_cast<std::uint64_t>(rowid) < dense_.size()
                 ? dense_[static_cast<std::size_t>(rowid)]
                 : -1;
    }
    auto it = std::lower_bound(sparse_.begin(), sparse_.end(), rowid,
                               [](const auto& pair, std::int64_t id) { return pair.first < id; });
    return it != sparse_.end() && it->first == rowid ? it->second : -1;
  }

 private:
  std::vector<std::int32_t> dense_;
  std::vector<std::pair<std::int64_t, std::int32_t>> sparse_;
};

struct LengthCache {
  sqlite3* db = nullptr;
  std::int64_t rebuild_worth_pages = kRankCacheWorthPages;
  std::optional<std::int64_t> version;  // data version the lengths belong to
  PageLengths lengths;                  // tokens per page
  // Pages holding each phrase (fts_phrase_keys), at `counts_version`.
  std::optional<std::int64_t> counts_version;
  std::unordered_map<std::string, std::int64_t> phrase_pages;
  // Pages ranked without the cache since the index reached this version.
  std::optional<std::int64_t> uncached_version;
  std::int64_t uncached_pages = 0;
  RankCacheStats stats;
};

std::mutex registry_mutex;
std::unordered_map<const sqlite3*, LengthCache*>& registry() {
  static std::unordered_map<const sqlite3*, LengthCache*> map;
  return map;
}

void destroy_cache(void* p) {
  auto* cache = static_cast<LengthCache*>(p);
  {
    std::lock_guard lock(registry_mutex);
    auto it = registry().find(cache->db);
    if (it != registry().end() && it->second == cache) registry().erase(it);
  }
  delete cache;
}

std::optional<std::int64_t> read_data_version(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  db::StatementPtr stmt(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(raw, 0);
}

// An SQLite varint (big-endian groups of seven bits, a ninth byte of eight).
bool read_varint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    if (p == end) return false;
    const std::uint8_t byte = *p++;
    if (i == 8) {
      out = (v << 8) | byte;
      return true;
    }
    v = (v << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) {
      out = v;
      return true;
    }
  }
  return false;
}

// Reads every page's token count (the sum of its column sizes) within the
// current snapshot. A page whose stored sizes cannot be read stays
// uncached, so the full-text module reports its problem as it would.
bool rebuild(LengthCache& cache, std::int64_t version) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(cache.db, "SELECT id, sz FROM pages_fts_docsize", -1, &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return false;
  }
  db::StatementPtr stmt(raw);
  std::vector<std::pair<std::int64_t, std::int32_t>> lengths;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(raw, 0);
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, 1));
    const int bytes = sqlite3_column_bytes(raw, 1);
    std::int32_t total = 0;
    bool has_tags = false;
    bool ok = blob != nullptr || bytes == 0;
    int column = 0;
    for (const std::uint8_t *p = blob, *end = blob + bytes; ok && p != end; ++column) {
      std::uint64_t size = 0;
      ok = read_varint(p, end, size) && size <= kLengthMask &&
           static_cast<std::uint64_t>(total) + size <= kLengthMask;
      if (ok) total += static_cast<std::int32_t>(size);
      if (column == kTagsColumn) has_tags = size > 0;
    }
    if (ok) lengths.emplace_back(id, total | (has_tags ? kHasTags : 0));
  }
  if (rc != SQLITE_DONE) return false;
  cache.lengths.assign(std::move(lengths));
  cache.version = version;
  ++cache.stats.rebuilds;
  return true;
}

// Per statement: the values bm25 computes once per query.
struct QueryData {
  double avgdl = 0;
  std::vector<double> idf;
  std::vector<double> freq;
  std::vector<double> weights;  // per column, as given to the function
  const PageLengths* lengths = nullptr;  // null: read per page
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* user) {
  ++*static_cast<std::int64_t*>(user);
  return SQLITE_OK;
}

void delete_query_data(void* p) { delete static_cast<QueryData*>(p); }

constexpr std::size_t kMaxKeptCounts = 4096;

int prepare_query(const Fts5ExtensionApi* api, Fts5Context* fts, LengthCache& cache, int argc,
                  sqlite3_value** argv, QueryData*& out) {
  auto data = std::make_unique<QueryData>();
  for (int i = 1; i < argc; ++i) data->weights.push_back(sqlite3_value_double(argv[i]));
  const int phrases = api->xPhraseCount(fts);

  // A read-only connection sees the index change only through its data
  // version; counts and lengths kept for one version hold for it.
  const bool read_only = sqlite3_db_readonly(cache.db, "main") == 1;
  const std::optional<std::int64_t> version =
      read_only ? read_data_version(cache.db) : std::nullopt;
  std::optional<std::vector<std::string>> keys;
  if (version && argc > 0 && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    keys = fts_phrase_keys(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    if (keys && keys->size() != static_cast<std::size_t>(phrases)) keys.reset();
    if (keys && (cache.counts_version != version || cache.phrase_pages.size() > kMaxKeptCounts)) {
      cache.phrase_pages.clear();
      cache.counts_version = version;
    }
  }
  data->idf.resize(static_cast<std::size_t>(std::max(phrases, 0)));
  data->freq.resize(data->idf.size());

  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) data->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);

  std::int64_t most_hits = 0;
  for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
    std::int64_t hits = 0;
    const std::string* key = keys ? &(*keys)[static_cast<std::size_t>(i)] : nullptr;
    auto kept = key != nullptr ? cache.phrase_pages.find(*key) : cache.phrase_pages.end();
    if (kept != cache.phrase_pages.end()) {
      hits = kept->second;
      ++cache.stats.kept_counts;
    } else {
      rc = api->xQueryPhrase(fts, i, &hits, count_row);
      if (rc == SQLITE_OK && key != nullptr) cache.phrase_pages.emplace(*key, hits);
    }
    if (rc == SQLITE_OK) {
      // The inverse document frequency, floored at a tiny positive value for
      // phrases found on more than half of the pages.
      double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
      if (idf <= 0.0) idf = 1e-6;
      data->idf[static_cast<std::size_t>(i)] = idf;
      most_hits = std::max(most_hits, hits);
    }
  }
  if (rc != SQLITE_OK) return rc;

  if (read_only) {
    if (version && cache.version != version) {
      // Rent before buying: pages ranked without the cache at this state of
      // the index are counted, and the cache is rebuilt once that count would
      // have paid for the rebuild (reading one length costs several times
      // what reading it in the rebuild costs).
      if (cache.uncached_version != version) {
        cache.uncached_version = version;
        cache.uncached_pages = 0;
      }
      cache.uncached_pages += most_hits;
      const std::int64_t worth =
          cache.rebuild_worth_pages == 0 ? 0 : std::max<std::int64_t>(cache.rebuild_worth_pages, rows / 8);
      if (cache.uncached_pages >= worth) {
        rebuild(cache, *version);
      }
    }
    if (version && cache.version == version) data->lengths = &cache.lengths;
  }
  ++(data->lengths != nullptr ? cache.stats.cached_queries : cache.stats.uncached_queries);

  rc = api->xSetAuxdata(fts, data.get(), delete_query_data);
  if (rc != SQLITE_OK) return rc;  // the module has already freed it
  out = data.release();
  return SQLITE_OK;
}

void rank_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                   sqlite3_value** argv) {
  auto& cache = *static_cast<LengthCache*>(api->xUserData(fts));
  auto* data = static_cast<QueryData*>(api->xGetAuxdata(fts, 0));
  int rc = SQLITE_OK;
  if (data == nullptr) rc = prepare_query(api, fts, cache, argc, argv, data);

  int instances = 0;
  if (rc == SQLITE_OK) {
    std::fill(data->freq.begin(), data->freq.end(), 0.0);
    rc = api->xInstCount(fts, &instances);
  }
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) {
      const auto c = static_cast<std::size_t>(column);
      const double weight = c < data->weights.size() ? data->weights[c] : 1.0;
      data->freq[static_cast<std::size_t>(phrase)] += weight;
    }
  }

  double length = 0.0;
  if (rc == SQLITE_OK) {
    const sqlite3_int64 rowid = api->xRowid(fts);
    const std::int32_t cached = data->lengths != nullptr ? data->lengths->find(rowid) : -1;
    if (cached >= 0) {
      length = static_cast<double>(cached & kLengthMask);
    } else {
      int tokens = 0;
      rc = api->xColumnSize(fts, -1, &tokens);
      length = static_cast<double>(tokens);
    }
  }

  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  // Written term by term as bm25() writes it, so that the result is the same
  // double.
  double score = 0.0;
  for (std::size_t i = 0; i < data->idf.size(); ++i) {
    score += data->idf[i] * ((data->freq[i] * (kK1 + 1.0)) /
                             (data->freq[i] + kK1 * (1 - kB + kB * length / data->avgdl)));
  }
  sqlite3_result_double(ctx, -1.0 * score);
}

// Per statement of `marl_tags_present`: the cache when it holds this
// statement's snapshot.
struct TagsQuery {
  const PageLengths* lengths = nullptr;
};
void delete_tags_query(void* p) { delete static_cast<TagsQuery*>(p); }

void tags_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int,
                   sqlite3_value**) {
  auto& cache = *static_cast<LengthCache*>(api->xUserData(fts));
  auto* query = static_cast<TagsQuery*>(api->xGetAuxdata(fts, 0));
  if (query == nullptr) {
    auto fresh = std::make_unique<TagsQuery>();
    if (sqlite3_db_readonly(cache.db, "main") == 1) {
      const auto version = read_data_version(cache.db);
      if (version && cache.version == version) fresh->lengths = &cache.lengths;
    }
    const int rc = api->xSetAuxdata(fts, fresh.get(), delete_tags_query);
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
    query = fresh.release();
  }
  const std::int32_t cached = query->lengths != nullptr ? query->lengths->find(api->xRowid(fts)) : -1;
  if (cached >= 0) {
    sqlite3_result_int(ctx, (cached & kHasTags) != 0 ? 1 : 0);
    return;
  }
  if (api->xColumnCount(fts) <= kTagsColumn) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  int tokens = 0;
  const int rc = api->xColumnSize(fts, kTagsColumn, &tokens);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_int(ctx, tokens > 0 ? 1 : 0);
}

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  db::StatementPtr stmt(raw);
  sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(raw);
  return api;
}

}  // namespace

db::DbStatus install_rank_function(db::Connection& conn, std::int64_t rebuild_worth_pages) {
  sqlite3* db = conn.raw();
  {
    std::lock_guard lock(registry_mutex);
    if (registry().contains(db)) return {};
  }
  fts5_api* api = fts5_of(db);
  if (api == nullptr || api->iVersion < 2) {
    return std::unexpected(db::DbError{db::DbErrorKind::Sqlite, SQLITE_ERROR,
                                       "the full-text module is not available"});
  }
  auto cache = std::make_unique<LengthCache>();
  cache->db = db;
  cache->rebuild_worth_pages = rebuild_worth_pages;
  cache->stats.installed = true;
  const std::string name(kRankFunction);
  int rc = api->xCreateFunction(api, name.c_str(), cache.get(), rank_function, destroy_cache);
  if (rc != SQLITE_OK) return std::unexpected(db::sqlite_error(db, rc));
  LengthCache* owned = cache.release();  // the module frees it with the connection
  {
    std::lock_guard lock(registry_mutex);
    registry()[db] = owned;
  }
  // The tags function shares the cache, which lives as long as the module.
  const std::string tags_name(kTagsFunction);
  rc = api->xCreateFunction(api, tags_name.c_str(), owned, tags_function, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(db::sqlite_error(db, rc));
  return {};
}

void forget_phrase_counts(db::Connection& conn) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(conn.raw());
  if (it == registry().end()) return;
  it->second->phrase_pages.clear();
  it->second->counts_version.reset();
}

RankCacheStats rank_cache_stats(const db::Connection& conn) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(conn.raw());
  return it == registry().end() ? RankCacheStats{} : it->second->stats;
}

}  // namespace marl_core::query
