/*
 * Adds functions to the full-text module of a connection: one scores a row as bm25 does, one tells
 * whether a row has tags, and a third, collect_function, is registered beside them. All share one
 * LengthCache per connection. On a statement's first row the per-query values are worked out and
 * attached to the statement, and later rows pick them up from there. Cached counts and lengths are
 * used only on a read-only connection and for the data version they were taken at; otherwise the
 * index is asked.
 */
#include "query/fts_rank.h"

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/fts_phrases.h"
#include "query/phrase_rows.h"
#include "query/rank_cache.h"

namespace marl_core::query {
namespace {

using namespace detail;

// Per statement: the values bm25 computes once per query.
struct QueryData {
  double avgdl = 0;
  // Indexed by phrase number, like freq.
  std::vector<double> idf;
  // Scratch space rewritten for each row; keeping it here saves an allocation per row.
  std::vector<double> freq;
  // May be shorter than the column list: a column without a weight counts 1.0.
  std::vector<double> weights;  // per column, as given to the function
  const PageLengths* lengths = nullptr;  // null: read per page
};

// Called by xQueryPhrase once per row holding the phrase; returning SQLITE_OK lets the walk go on.
int count_row(const Fts5ExtensionApi*, Fts5Context*, void* user) {
  ++*static_cast<std::int64_t*>(user);
  return SQLITE_OK;
}

void delete_query_data(void* p) { delete static_cast<QueryData*>(p); }

// Runs once per statement, on its first row. Argument 0 is the expression text, used only to find
// kept counts, and the weights start at argument 1. `out` is set only when SQLITE_OK is returned.
int prepare_query(const Fts5ExtensionApi* api, Fts5Context* fts, LengthCache& cache, int argc,
                  sqlite3_value** argv, QueryData*& out) {
  auto data = std::make_unique<QueryData>();
  for (int i = 1; i < argc; ++i) data->weights.push_back(sqlite3_value_double(argv[i]));
  const int phrases = api->xPhraseCount(fts);

  // A read-only connection sees the index change only through its data
  // version; counts and lengths kept for one version hold for it.
  const bool read_only = sqlite3_db_readonly(cache.db, "main") == 1;
  // Without a version no keys are made and no lengths are looked up, so a writable connection
  // takes every count from the index.
  const std::optional<std::int64_t> version =
      read_only ? read_data_version(cache.db) : std::nullopt;
  std::optional<std::vector<std::string>> keys;
  if (version && argc > 0 && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    keys = fts_phrase_keys(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
    // Keys are matched to the module's phrases by number. If the parser and the module disagree on
    // how many there are, a count could land on the wrong phrase, so the keys are dropped.
    if (keys && keys->size() != static_cast<std::size_t>(phrases)) keys.reset();
    // The map is emptied as a whole, when the version moved or the map outgrew its limit. The test
    // comes before this query adds its own counts, so the size may pass the limit by those.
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
  // Column -1 asks for all columns together: 3000 tokens in 10 rows give an average of 300.
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) data->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);

  std::int64_t most_hits = 0;
  for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
    std::int64_t hits = 0;
    const std::string* key = keys ? &(*keys)[static_cast<std::size_t>(i)] : nullptr;
    // end() stands both for "no key" and for "not kept yet", so one test below covers the two.
    auto kept = key != nullptr ? cache.phrase_pages.find(*key) : cache.phrase_pages.end();
    if (kept != cache.phrase_pages.end()) {
      hits = kept->second;
      ++cache.stats.kept_counts;
    } else {
      // Visits every row that holds the phrase, which is the cost the kept counts avoid. The count
      // is stored only on success, since a walk cut short would leave too low a number for later
      // queries.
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
  // If this fails, data is still null; the rc tests below keep it from being used before the error
  // is reported.
  if (data == nullptr) rc = prepare_query(api, fts, cache, argc, argv, data);

  // Each phrase's instances, column by column in position order: the order
  // in which bm25 adds them up, read without building the row's merged
  // instance list.
  for (std::size_t i = 0; rc == SQLITE_OK && i < data->freq.size(); ++i) {
    double freq = 0.0;
    Fts5PhraseIter iter;
    int column = 0, offset = 0;
    rc = api->xPhraseFirst(fts, static_cast<int>(i), &iter, &column, &offset);
    // The iterator signals its end with a negative column.
    for (; rc == SQLITE_OK && column >= 0; api->xPhraseNext(fts, &iter, &column, &offset)) {
      const auto c = static_cast<std::size_t>(column);
      // With a weight of 2.0 for column 0 and none given for column 7, two instances in column 0
      // and one in column 7 add up to 5.0.
      freq += c < data->weights.size() ? data->weights[c] : 1.0;
    }
    data->freq[i] = freq;
  }

  double length = 0.0;
  if (rc == SQLITE_OK) {
    const sqlite3_int64 rowid = api->xRowid(fts);
    // find() gives a negative value for a row it does not hold, the same as having no cache, so
    // both cases go on to ask the index.
    const std::int32_t cached = data->lengths != nullptr ? data->lengths->find(rowid) : -1;
    if (cached >= 0) {
      // The cached integer also carries the tags flag, which has to be masked off before it serves
      // as a length.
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
    // A phrase found once in a page of average length has equal numerator and denominator, so it
    // adds just its idf: 2.0 gives a final score of -2.0, apart from rounding.
    score += data->idf[i] * ((data->freq[i] * (kK1 + 1.0)) /
                             (data->freq[i] + kK1 * (1 - kB + kB * length / data->avgdl)));
  }
  // Negated as in bm25(), so that ascending order puts the best match first.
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
  // The module keeps this data per function, so it does not clash with the QueryData that
  // rank_function attaches in the same statement.
  auto* query = static_cast<TagsQuery*>(api->xGetAuxdata(fts, 0));
  if (query == nullptr) {
    auto fresh = std::make_unique<TagsQuery>();
    if (sqlite3_db_readonly(cache.db, "main") == 1) {
      const auto version = read_data_version(cache.db);
      // Uses lengths only if they are already there for the current version. Unlike prepare_query,
      // this does not ask for them to be loaded, and an unreadable version leaves the pointer
      // null.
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
    // The flag sits in the same integer as the length, so a cached row needs no read from the
    // index.
    sqlite3_result_int(ctx, (cached & kHasTags) != 0 ? 1 : 0);
    return;
  }
  // A table too narrow to have the tags column reports no tags instead of an error.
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

// The full-text module's API, handed out through a pointer binding; null
// when the module is missing.
fts5_api* fts5_of(db::Connection& conn) {
  fts5_api* api = nullptr;
  auto stmt = conn.prepare("SELECT fts5(?1)");
  if (!stmt) return nullptr;
  // The module writes its API pointer through this address while the statement runs. The type
  // string must match exactly, or the pointer stays null.
  sqlite3_bind_pointer(stmt->get(), 1, &api, "fts5_api_ptr", nullptr);
  if (!stmt->step()) return nullptr;
  return api;
}

}  // namespace

db::DbStatus install_rank_function(db::Connection& conn, std::int64_t rebuild_worth_pages) {
  sqlite3* db = conn.raw();
  // A second call on the same connection changes nothing, and its rebuild_worth_pages is ignored.
  if (cache_of(db) != nullptr) return {};
  fts5_api* api = fts5_of(conn);
  if (api == nullptr || api->iVersion < 2) {
    return std::unexpected(db::DbError{db::DbErrorKind::Sqlite, SQLITE_ERROR,
                                       "the full-text module is not available"});
  }
  auto cache = std::make_unique<LengthCache>();
  cache->db = db;
  cache->rebuild_worth_pages = rebuild_worth_pages;
  cache->stats.installed = true;
  const std::string name(kRankFunction);
  // Only this registration passes destroy_cache. The two below pass null for the same pointer, so
  // the shared cache is freed once.
  int rc = api->xCreateFunction(api, name.c_str(), cache.get(), rank_function, destroy_cache);
  if (rc != SQLITE_OK) return std::unexpected(db::sqlite_error(db, rc));
  LengthCache* owned = cache.release();  // the module frees it with the connection
  // Done only after the first registration succeeded; registering earlier would leave a dangling
  // entry when the cache is freed on failure.
  register_cache(owned);
  // The tags function shares the cache, which lives as long as the module.
  const std::string tags_name(kTagsFunction);
  rc = api->xCreateFunction(api, tags_name.c_str(), owned, tags_function, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(db::sqlite_error(db, rc));
  const std::string collect_name(kCollectFunction);
  rc = api->xCreateFunction(api, collect_name.c_str(), owned, collect_function, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(db::sqlite_error(db, rc));
  return {};
}

}  // namespace marl_core::query
