#pragma once

// The page cache behind the rank function (fts_rank.h) and the phrase
// enumerations (phrase_rows.h), one per read connection: the parts they
// share. Not for other modules.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "query/fts_rank.h"
#include "query/phrase_rows.h"

namespace marl_core::query::detail {

// bm25's constants, as SQLite's full-text module uses them.
inline constexpr double kK1 = 1.2;
inline constexpr double kB = 0.75;

// What the cache holds per page, packed: the page's token count (all
// columns) in the low 30 bits, and whether its tags column holds a token.
inline constexpr std::int32_t kLengthMask = 0x3fffffff;
inline constexpr std::int32_t kHasTags = 0x40000000;
// The tags column of pages_fts (in every layout that has one).
inline constexpr int kTagsColumn = 4;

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
inline constexpr std::int64_t kNoFileRow = std::numeric_limits<std::int64_t>::min();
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
inline constexpr std::size_t kMaxKeptRows = 4;
inline constexpr std::size_t kMaxKeptPages = 1'000'000;

// Phrase page counts kept for one data version, at most.
inline constexpr std::size_t kMaxKeptCounts = 4096;

// The cache registered for a connection, if any.
LengthCache* cache_of(sqlite3* db);
// Registers a new cache; the full-text module frees it with the connection
// (`destroy_cache` is its destructor).
void register_cache(LengthCache* cache);
void destroy_cache(void* cache);

std::optional<std::int64_t> read_data_version(sqlite3* db);

// The page lengths to rank from at this data version, or null to read them
// per page. Rent before buying: pages ranked without the cache at this state
// of the index are counted (`pages` more now, of `total_pages`), and the
// cache is rebuilt once that count would have paid for the rebuild (reading
// one length costs several times what reading it in the rebuild costs).
const PageLengths* cached_lengths(LengthCache& cache, std::int64_t version, std::int64_t pages,
                                  std::int64_t total_pages);

// `marl_collect_rows(pages_fts, collector)`: keeps each page of a phrase
// enumeration (phrase_rows.cpp); registered with the rank function.
inline constexpr const char* kCollectorType = "marl_row_collector";
inline constexpr std::string_view kCollectFunction = "marl_collect_rows";
void collect_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                      sqlite3_value** argv);

}  // namespace marl_core::query::detail
