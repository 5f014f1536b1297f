#include "query/fts_rank.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "query/fts_phrases.h"
#include "query/phrase_rows.h"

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

}  // namespace

namespace detail {

// Values by rowid: a vector indexed by rowid while the rowids are compact,
// sorted pairs otherwise (an index whose files were re-read many times has
// large rowids with wide gaps). `missing` for a rowid without a value.
template <typename T>
class RowidTable {
 public:
  explicit RowidTable(T missing) : missing_(missing) {}
  void assign(std::vector<std::pair<std::int64_t, T>> pairs) {
    const auto by_rowid = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The tables are read in rowid order; sort only what is not.
    if (!std::is_sorted(pairs.begin(), pairs.end(), by_rowid)) {
      std::sort(pairs.begin(), pairs.end(), by_rowid);
    }
    dense_.clear();
    sparse_.clear();
    const std::int64_t top = pairs.empty() ? -1 : pairs.back().first;
    if (!pairs.empty() && pairs.front().first >= 0 &&
        top < 4 * static_cast<std::int64_t>(pairs.size()) + 65536) {
      dense_.assign(static_cast<std::size_t>(top) + 1, missing_);
      for (const auto& [rowid, value] : pairs) dense_[static_cast<std::size_t>(rowid)] = value;
    } else {
      sparse_ = std::move(pairs);
    }
  }
  T find(std::int64_t rowid) const {
    if (!dense_.empty()) {
      return rowid >= 0 && static_cast<std::uint64_t>(rowid) < dense_.size()
                 ? dense_[static_cast<std::size_t>(rowid)]
                 : missing_;
    }
    auto it = std::lower_bound(sparse_.begin(), sparse_.end(), rowid,
                               [](const auto& pair, std::int64_t id) { return pair.first < id; });
    return it != sparse_.end() && it->first == rowid ? it->second : missing_;
  }

 private:
  T missing_;
  std::vector<T> dense_;
  std::vector<std::pair<std::int64_t, T>> sparse_;
};

// Tokens per page (-1: not cached).
class PageLengths : public RowidTable<std::int32_t> {
 public:
  PageLengths() : RowidTable(-1) {}
};

// A page's kind and file as the ranked statement joins them.
constexpr std::int64_t kNoFileRow = std::numeric_limits<std::int64_t>::min();
struct PackedFacts {
  std::int64_t file_id = kNoFileRow;
  std::int32_t kind = -1;  // -1: the page has no pages_meta row
};
class PageFactTable : public RowidTable<PackedFacts> {
 public:
  PageFactTable() : RowidTable(PackedFacts{}) {}
  // Tags texts read so far at this state of the index (a tags text is only
  // read for a page a kind word may boost); none: NULL.
  std::unordered_map<std::int64_t, std::optional<std::string>> tags;
};

}  // namespace detail

namespace {

using detail::PackedFacts;
using detail::PageFactTable;
using detail::PageLengths;
using detail::kNoFileRow;

struct LengthCache {
  sqlite3* db = nullptr;
  std::int64_t rebuild_worth_pages = kRankCacheWorthPages;
  std::optional<std::int64_t> version;  // data version the lengths belong to
  PageLengths lengths;                  // tokens per page
  bool has_facts = false;               // `facts` were read with the lengths
  PageFactTable facts;
  // Pages holding each phrase (fts_phrase_keys), at `counts_version`.
  std::optional<std::int64_t> counts_version;
  std::unordered_map<std::string, std::int64_t> phrase_pages;
  // Pages ranked without the cache since the index reached this version.
  std::optional<std::int64_t> uncached_version;
  std::int64_t uncached_pages = 0;
  // The last enumerations of disjunctions (phrase_rows.h), oldest first, at
  // `rows_version`.
  std::optional<std::int64_t> rows_version;
  std::vector<std::shared_ptr<const PhraseRows>> kept_rows;
  RankCacheStats stats;
};

// At most this many enumerations are kept, of at most this many pages in
// all (about 45 bytes a page for three phrases), the newest first.
constexpr std::size_t kMaxKeptRows = 4;
constexpr std::size_t kMaxKeptPages = 1'000'000;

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

// Every page's kind and file, as the ranked statement's joins give them.
bool read_facts(LengthCache& cache) {
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(cache.db, sql, -1, &raw, nullptr) != SQLITE_OK) {
      sqlite3_finalize(raw);
      raw = nullptr;
    }
    return db::StatementPtr(raw);
  };
  // The files first: far fewer than pages, and a page's file is then found
  // without a lookup in the files table.
  auto files = prepare("SELECT id FROM files");
  if (!files) return false;
  std::unordered_set<std::int64_t> file_ids;
  int rc;
  while ((rc = sqlite3_step(files.get())) == SQLITE_ROW) file_ids.insert(sqlite3_column_int64(files.get(), 0));
  if (rc != SQLITE_DONE) return false;
  auto pages = prepare("SELECT rowid, kind, file_id FROM pages_meta");
  if (!pages) return false;
  sqlite3_stmt* raw = pages.get();
  std::vector<std::pair<std::int64_t, PackedFacts>> facts;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (sqlite3_column_type(raw, 1) != SQLITE_INTEGER || sqlite3_column_type(raw, 2) != SQLITE_INTEGER) {
      return false;  // left to the statement, which reads such a row its own way
    }
    PackedFacts f;
    f.kind = static_cast<std::int32_t>(std::clamp<std::int64_t>(sqlite3_column_int64(raw, 1), 0, 1000));
    const std::int64_t file_id = sqlite3_column_int64(raw, 2);
    if (file_ids.contains(file_id)) f.file_id = file_id;
    facts.emplace_back(sqlite3_column_int64(raw, 0), f);
  }
  if (rc != SQLITE_DONE) return false;
  cache.facts.assign(std::move(facts));
  cache.facts.tags.clear();
  return true;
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
  cache.has_facts = read_facts(cache);
  cache.version = version;
  ++cache.stats.rebuilds;
  return true;
}

// The page lengths to rank from at this data version, or null to read them
// per page. Rent before buying: pages ranked without the cache at this state
// of the index are counted (`pages` more now, of `total_pages`), and the cache is rebuilt once
// that count would have paid for the rebuild (reading one length costs
// several times what reading it in the rebuild costs).
const PageLengths* cached_lengths(LengthCache& cache, std::int64_t version, std::int64_t pages,
                                  std::int64_t total_pages) {
  if (cache.version != version) {
    if (cache.uncached_version != version) {
      cache.uncached_version = version;
      cache.uncached_pages = 0;
    }
    cache.uncached_pages += pages;
    const std::int64_t worth =
        cache.rebuild_worth_pages == 0 ? 0 : std::max<std::int64_t>(cache.rebuild_worth_pages, total_pages / 8);
    if (cache.uncached_pages >= worth) rebuild(cache, version);
  }
  return cache.version == version ? &cache.lengths : nullptr;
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
      data->idf[static_cast<std::size_t>(i)] = phrase_idf(rows, hits);
      most_hits = std::max(most_hits, hits);
    }
  }
  if (rc != SQLITE_OK) return rc;

  if (read_only && version) data->lengths = cached_lengths(cache, *version, most_hits, rows);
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

  // Each phrase's instances, column by column in position order: the order
  // in which bm25 adds them up, read without building the row's merged
  // instance list.
  for (std::size_t i = 0; rc == SQLITE_OK && i < data->freq.size(); ++i) {
    double freq = 0.0;
    Fts5PhraseIter iter;
    int column = 0, offset = 0;
    rc = api->xPhraseFirst(fts, static_cast<int>(i), &iter, &column, &offset);
    for (; rc == SQLITE_OK && column >= 0; api->xPhraseNext(fts, &iter, &column, &offset)) {
      const auto c = static_cast<std::size_t>(column);
      freq += c < data->weights.size() ? data->weights[c] : 1.0;
    }
    data->freq[i] = freq;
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

// Per statement of `marl_collect_rows`: where its pages go.
constexpr const char* kCollectorType = "marl_row_collector";
constexpr std::string_view kCollectFunction = "marl_collect_rows";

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
    // The pages are counted once read (collected_uncached).
    if (c.version) c.lengths = cached_lengths(cache, *c.version, 0, rows);
  }
  ++(c.lengths != nullptr ? cache.stats.cached_queries : cache.stats.uncached_queries);
  c.rows->has_tags = c.want_tags || c.lengths != nullptr;
  c.seen.assign(c.rows->keys.size(), 0);
  return SQLITE_OK;
}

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

LengthCache* cache_of(sqlite3* db) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(db);
  return it == registry().end() ? nullptr : it->second;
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
  const std::string collect_name(kCollectFunction);
  rc = api->xCreateFunction(api, collect_name.c_str(), owned, collect_function, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(db::sqlite_error(db, rc));
  return {};
}

const std::optional<std::string>* CachedFactsView::tags(std::int64_t rowid) const {
  auto it = table_->tags.find(rowid);
  return it == table_->tags.end() ? nullptr : &it->second;
}

void CachedFactsView::keep_tags(std::int64_t rowid, std::optional<std::string> tags) {
  table_->tags.insert_or_assign(rowid, std::move(tags));
}

std::optional<CachedPageFacts> CachedFactsView::find(std::int64_t rowid) const {
  const PackedFacts f = table_->find(rowid);
  if (f.kind < 0) return std::nullopt;
  return CachedPageFacts{f.kind, f.file_id == kNoFileRow ? std::nullopt : std::optional(f.file_id)};
}

std::optional<CachedFactsView> cached_page_facts(db::Connection& conn) {
  LengthCache* cache = cache_of(conn.raw());
  if (cache == nullptr || !cache->has_facts || sqlite3_db_readonly(cache->db, "main") != 1) {
    return std::nullopt;
  }
  const auto version = read_data_version(cache->db);
  if (!version || cache->version != version) return std::nullopt;
  return CachedFactsView(&cache->facts);
}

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

void forget_phrase_counts(db::Connection& conn) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(conn.raw());
  if (it == registry().end()) return;
  it->second->phrase_pages.clear();
  it->second->counts_version.reset();
  it->second->kept_rows.clear();
  it->second->rows_version.reset();
}

RankCacheStats rank_cache_stats(const db::Connection& conn) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(conn.raw());
  return it == registry().end() ? RankCacheStats{} : it->second->stats;
}

}  // namespace marl_core::query
