#pragma once

// Search by meaning: the query's embedding is compared with every stored
// chunk vector (one signed byte per dimension), the best chunk of each page
// is kept, and the best pages come back as hits whose snippet is the
// sentence of that chunk sharing the most words with the query.
//
// The vectors stay in memory between searches in a ChunkIndex. Its owner
// serialises every use behind one lock; only refresh_chunk_index,
// apply_chunk_index_update and load_chunk_index change it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "query/chunk_dot.h"
#include "query/search_types.h"

namespace marl_core::query {

// 127 * 127: the dot product of two quantised unit vectors over their cosine.
inline constexpr float kChunkDotScale = 16129.0f;

struct ChunkIndex {
  std::string model;  // empty when nothing was loaded
  std::vector<std::int64_t> page_rowids;
  std::vector<std::int64_t> file_ids;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byte_ranges;  // in the stored body
  std::vector<std::int8_t> vectors;  // kChunkDims bytes per chunk, back to back
  std::int64_t last_id = 0;          // greatest id read since the last full reload

  std::size_t chunk_count() const { return page_rowids.size(); }
  void reset(std::string_view new_model);
};

// Brings the index up to date for `model`: nothing when the table's count and
// greatest id match, the new rows when rows were only added, a full reload
// otherwise (another model, rows deleted or replaced, rows never held).
// read_chunk_index_update then apply_chunk_index_update.
db::DbStatus refresh_chunk_index(ChunkIndex& index, db::Connection& conn, std::string_view model);

// A refresh in two steps, so that the rows are read without the index's
// lock: what the index holds (stamp_of, under the lock), the rows read
// against that stamp (read_chunk_index_update, no lock), and the update
// applied (apply_chunk_index_update, under the lock again, short).
struct ChunkIndexStamp {
  std::string model;
  std::size_t chunks = 0;
  std::int64_t last_id = 0;
  bool operator==(const ChunkIndexStamp&) const = default;
};
ChunkIndexStamp stamp_of(const ChunkIndex& index);

// `append`: the rows above the stamp's last id, to add to it; else a whole
// new index in its place.
struct ChunkIndexUpdate {
  bool append = false;
  ChunkIndex rows;
};

// The update that brings an index holding `stamp` up to date for `model`;
// none when it is up to date already.
db::DbResult<std::optional<ChunkIndexUpdate>> read_chunk_index_update(
    db::Connection& conn, const ChunkIndexStamp& stamp, std::string_view model);

// Applies an update read against `stamp`. False, leaving the index as it
// is, when the index no longer holds `stamp` (another refresh or a reset came
// first); the next refresh reads again.
bool apply_chunk_index_update(ChunkIndex& index, const ChunkIndexStamp& stamp,
                              ChunkIndexUpdate update);

// Appends the vectors of the index's model whose id is above its last_id.
// Vectors that are not kChunkDims bytes long are skipped (their id still
// counts); a vector that is not a blob or an offset outside 32 bits fails.
db::DbStatus load_chunk_index(ChunkIndex& index, db::Connection& conn);

// The file ids of the rows of a prepared one-column file query.
db::DbResult<std::unordered_set<std::int64_t>> collect_allowed_file_ids(db::Statement& rows);

// The text cut at every line feed and at "!", ".", "?" and "|"; the
// separators belong to no piece; pieces may be empty.
std::vector<std::string_view> split_sentences(std::string_view text);

// Byte d is component d * 127, rounded half away from zero, clamped to +-127.
std::vector<std::int8_t> quantize_query_vector(std::span<const float> vector);

// The best chunk of one page during a search.
struct PageCandidate {
  std::int64_t page_rowid = 0;
  std::int32_t dot = 0;
  std::size_t chunk = 0;  // index number in the ChunkIndex
};

// The k pages whose best allowed chunk has the greatest dot product with the
// quantised query, greatest first. A page's chunk is its first allowed chunk
// with the greatest product (the lower id wins a tie); pages with equal
// products come in the order of their first allowed chunk. `allowed` null
// allows all. The scan is spread over the cores (oneTBB); the result does
// not depend on how it is split.
std::vector<PageCandidate> best_pages_by_meaning(const ChunkIndex& index,
                                                 std::span<const std::int8_t> query,
                                                 const std::unordered_set<std::int64_t>* allowed,
                                                 std::size_t k);

// The words a meaning snippet is marked with: tokens of more than two
// characters, or CJK tokens, folded; repeats kept.
std::vector<std::string> meaning_query_words(std::string_view query);

// The marked sentence of `chunk_text` holding the most query words (then the
// greatest share of letters, then the earliest); empty when the text has no
// non-blank sentence. Marks and markup must already be removed.
std::string choose_meaning_passage(std::string_view chunk_text,
                                   const std::vector<std::string>& query_words);

// The k pages whose best chunk is closest to `query_vector`, best first;
// the index is first brought up to date unless `refresh` is off. Runs inside
// the caller's read transaction; the caller holds the index lock.
db::DbResult<std::vector<SearchHit>> semantic_search(db::Connection& conn, ChunkIndex& index,
                                                     std::string_view model,
                                                     std::span<const float> query_vector,
                                                     std::string_view query_text,
                                                     const SearchFilters& filters, std::size_t k,
                                                     bool refresh = true);

}  // namespace marl_core::query
