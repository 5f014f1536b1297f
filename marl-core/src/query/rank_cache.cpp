/*
 * Keeps page lengths and page facts in memory for a SQLite connection, so that ranking need not
 * fetch them row by row. A process-wide registry, guarded by a mutex, leads from a connection
 * handle to its cache, and the public functions start there. cached_lengths decides when a new
 * data version is worth a full read; rebuild then fills lengths and facts together and stamps them
 * with that version. cached_page_facts hands out a view of the facts only while that stamp equals
 * the connection's present data version.
 */
#include "query/rank_cache.h"

#include <mutex>
#include <span>
#include <tuple>
#include <unordered_set>

#include "db/connection.h"

namespace marl_core::query {
namespace detail {
namespace {

// Guards the map alone; the contents of a cache are read and changed without it.
std::mutex registry_mutex;
std::unordered_map<const sqlite3*, LengthCache*>& registry() {
  static std::unordered_map<const sqlite3*, LengthCache*> map;
  return map;
}

}  // namespace

void destroy_cache(void* p) {
  auto* cache = static_cast<LengthCache*>(p);
  {
    std::lock_guard lock(registry_mutex);
    auto it = registry().find(cache->db);
    // register_cache overwrites an entry, so this handle may by now lead to another cache; that
    // entry has to stay.
    if (it != registry().end() && it->second == cache) registry().erase(it);
  }
  delete cache;
}

void register_cache(LengthCache* cache) {
  std::lock_guard lock(registry_mutex);
  registry()[cache->db] = cache;
}

LengthCache* cache_of(sqlite3* db) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(db);
  return it == registry().end() ? nullptr : it->second;
}

std::optional<std::int64_t> read_data_version(sqlite3* db) {
  auto stmt = db::prepare_statement(db, "PRAGMA data_version");
  if (!stmt) return std::nullopt;
  auto row = stmt->next_row<std::int64_t>();
  if (!row || !*row) return std::nullopt;
  return std::get<0>(**row);
}

namespace {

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
    // The bytes 0x81 0x00 give 1 after the first step and (1 << 7) | 0 = 128 after the second,
    // whose clear top bit ends the number.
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
  // The files first: far fewer than pages, and a page's file is then found
  // without a lookup in the files table.
  auto files = db::prepare_statement(cache.db, "SELECT id FROM files");
  if (!files) return false;
  std::unordered_set<std::int64_t> file_ids;
  if (!files->for_each_row<std::int64_t>([&](std::int64_t id) { file_ids.insert(id); })) {
    return false;
  }
  auto pages = db::prepare_statement(cache.db, "SELECT rowid, kind, file_id FROM pages_meta");
  if (!pages) return false;
  std::vector<std::pair<std::int64_t, PackedFacts>> facts;
  // A kind or file that is not an integer fails the read: such a row is
  // left to the statement, which reads it its own way.
  const auto read = pages->for_each_row<std::int64_t, std::int64_t, std::int64_t>(
      [&](std::int64_t rowid, std::int64_t kind, std::int64_t file_id) {
        PackedFacts f;
        // A negative kind becomes 0, because -1 marks a rowid without a row; the upper bound keeps
        // the value within 32 bits.
        f.kind = static_cast<std::int32_t>(std::clamp<std::int64_t>(kind, 0, 1000));
        // Otherwise file_id stays kNoFileRow, and find() reports the page as one without a file.
        if (file_ids.contains(file_id)) f.file_id = file_id;
        facts.emplace_back(rowid, f);
      });
  if (!read) return false;
  cache.facts.assign(std::move(facts));
  // The kept tags texts were read at the former state of the index.
  cache.facts.tags.clear();
  return true;
}

// Reads every page's token count (the sum of its column sizes) within the
// current snapshot. A page whose stored sizes cannot be read stays
// uncached, so the full-text module reports its problem as it would.
bool rebuild(LengthCache& cache, std::int64_t version) {
  auto stmt = db::prepare_statement(cache.db, "SELECT id, sz FROM pages_fts_docsize");
  if (!stmt) return false;
  std::vector<std::pair<std::int64_t, std::int32_t>> lengths;
  const auto read = stmt->for_each_row<std::int64_t, std::span<const std::uint8_t>>(
      [&](std::int64_t id, std::span<const std::uint8_t> sizes) {
        std::int32_t total = 0;
        bool has_tags = false;
        bool ok = true;
        int column = 0;
        for (const std::uint8_t *p = sizes.data(), *end = p + sizes.size(); ok && p != end;
             ++column) {
          std::uint64_t size = 0;
          // The size is tested alone first, so that the sum below cannot wrap; the total must
          // leave the bit of kHasTags free.
          ok = read_varint(p, end, size) && size <= kLengthMask &&
               static_cast<std::uint64_t>(total) + size <= kLengthMask;
          if (ok) total += static_cast<std::int32_t>(size);
          if (column == kTagsColumn) has_tags = size > 0;
        }
        // A page of 120 tokens, some of them tags, is stored as 0x40000078.
        if (ok) lengths.emplace_back(id, total | (has_tags ? kHasTags : 0));
      });
  if (!read) return false;
  cache.lengths.assign(std::move(lengths));
  // When the facts cannot be read the lengths still serve; has_facts then keeps cached_page_facts
  // from using the table.
  cache.has_facts = read_facts(cache);
  cache.version = version;
  ++cache.stats.rebuilds;
  return true;
}

}  // namespace

const PageLengths* cached_lengths(LengthCache& cache, std::int64_t version, std::int64_t pages,
                                  std::int64_t total_pages) {
  if (cache.version != version) {
    if (cache.uncached_version != version) {
      cache.uncached_version = version;
      cache.uncached_pages = 0;
    }
    cache.uncached_pages += pages;
    // With rebuild_worth_pages at 5,000 and 80,000 pages in the index, the threshold is max(5,000,
    // 10,000) = 10,000 pages; a setting of 0 rebuilds at the first call.
    const std::int64_t worth =
        cache.rebuild_worth_pages == 0 ? 0 : std::max<std::int64_t>(cache.rebuild_worth_pages, total_pages / 8);
    // After a failed rebuild the count stays above the threshold, so the next call at this version
    // tries again; until one succeeds the result is null.
    if (cache.uncached_pages >= worth) rebuild(cache, version);
  }
  return cache.version == version ? &cache.lengths : nullptr;
}

}  // namespace detail

using detail::cache_of;
using detail::kNoFileRow;
using detail::LengthCache;
using detail::PackedFacts;
using detail::read_data_version;

// Null means the text was not read yet; a pointer to an empty optional means it was read and is
// NULL. The pointer holds until the tags are cleared by the next rebuild.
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

// Lengths and facts stay; only what was counted or enumerated for phrases is dropped, together
// with the versions it belonged to.
void forget_phrase_counts(db::Connection& conn) {
  LengthCache* cache = cache_of(conn.raw());
  if (cache == nullptr) return;
  cache->phrase_pages.clear();
  cache->counts_version.reset();
  cache->kept_rows.clear();
  cache->rows_version.reset();
}

RankCacheStats rank_cache_stats(const db::Connection& conn) {
  const LengthCache* cache = cache_of(conn.raw());
  return cache == nullptr ? RankCacheStats{} : cache->stats;
}

}  // namespace marl_core::query
