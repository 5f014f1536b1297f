#include "query/semantic.h"

#include <tbb/parallel_for.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "cards/sections.h"
#include "db/cjk_segment.h"
#include "db/file_rows.h"
#include "db/schema.h"
#include "paths/path_key.h"
#include "query/parse.h"
#include "query/snippet.h"
#include "query/text_basics.h"
#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::query {

namespace {

using db::DbError;
using db::DbResult;
using db::DbStatus;

constexpr std::string_view kLoadSql =
    "SELECT c.id, c.page_rowid, m.file_id, c.start_byte, c.end_byte, c.vec "
    "FROM chunk_vectors c "
    "JOIN pages_meta m ON m.rowid = c.page_rowid "
    "JOIN page_embeddings e ON e.page_rowid = c.page_rowid "
    "WHERE e.model = ?1 AND c.id > ?2 "
    "ORDER BY c.id";

DbError out_of_range_error(std::int64_t value) {
  return DbError{db::DbErrorKind::ColumnType, 0,
                 "A stored chunk offset (" + std::to_string(value) +
                     ") does not fit an unsigned 32-bit number."};
}

struct MeaningRecord {
  std::int64_t page_rowid = 0;
  float score = 0.0f;
  std::string snippet;
  std::pair<std::uint32_t, std::uint32_t> range;
};

}  // namespace

void ChunkIndex::reset(std::string_view new_model) {
  model.assign(new_model);
  page_rowids.clear();
  file_ids.clear();
  byte_ranges.clear();
  vectors.clear();
  last_id = 0;
}

DbStatus load_chunk_index(ChunkIndex& index, db::Connection& conn) {
  auto stmt = conn.prepare_cached(kLoadSql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = stmt->bind_all(std::string_view(index.model), index.last_id); !b) return b;
  while (true) {
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return {};
    if (stmt->column_type(5) != SQLITE_BLOB) {
      return std::unexpected(db::column_type_error(5, stmt->column_type(5)));
    }
    auto id = stmt->int64(0);
    if (!id) return std::unexpected(id.error());
    index.last_id = *id;
    const auto vec = stmt->blob_view(5);
    if (vec.size() != kChunkDims) continue;
    auto rest = stmt->columns<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(1);
    if (!rest) return std::unexpected(rest.error());
    const auto [page, file, start, end] = *rest;
    constexpr auto kMax = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
    if (start < 0 || start > kMax) return std::unexpected(out_of_range_error(start));
    if (end < 0 || end > kMax) return std::unexpected(out_of_range_error(end));
    index.page_rowids.push_back(page);
    index.file_ids.push_back(file);
    index.byte_ranges.emplace_back(static_cast<std::uint32_t>(start),
                                   static_cast<std::uint32_t>(end));
    const auto* bytes = reinterpret_cast<const std::int8_t*>(vec.data());
    index.vectors.insert(index.vectors.end(), bytes, bytes + kChunkDims);
  }
}

ChunkIndexStamp stamp_of(const ChunkIndex& index) {
  return ChunkIndexStamp{index.model, index.chunk_count(), index.last_id};
}

DbResult<std::optional<ChunkIndexUpdate>> read_chunk_index_update(db::Connection& conn,
                                                                  const ChunkIndexStamp& stamp,
                                                                  std::string_view model) {
  auto stmt = conn.prepare_cached("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM chunk_vectors");
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->next_row<std::int64_t, std::int64_t>();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(db::no_row_error("the chunk vector count"));
  stmt->reset();
  const auto [n, m] = **row;

  ChunkIndexUpdate update;
  if (stamp.model == model) {
    if (n == static_cast<std::int64_t>(stamp.chunks) && m == stamp.last_id) return std::nullopt;
    if (stamp.last_id < m) {
      update.append = true;
      update.rows.model.assign(model);
      update.rows.last_id = stamp.last_id;
      if (auto loaded = load_chunk_index(update.rows, conn); !loaded)
        return std::unexpected(loaded.error());
      if (static_cast<std::int64_t>(stamp.chunks + update.rows.chunk_count()) == n) return update;
    }
  }
  update.append = false;
  update.rows.reset(model);
  if (auto loaded = load_chunk_index(update.rows, conn); !loaded)
    return std::unexpected(loaded.error());
  return update;
}

bool apply_chunk_index_update(ChunkIndex& index, const ChunkIndexStamp& stamp,
                              ChunkIndexUpdate update) {
  if (stamp_of(index) != stamp) return false;
  if (!update.append) {
    index = std::move(update.rows);
    return true;
  }
  const ChunkIndex& rows = update.rows;
  index.page_rowids.insert(index.page_rowids.end(), rows.page_rowids.begin(),
                           rows.page_rowids.end());
  index.file_ids.insert(index.file_ids.end(), rows.file_ids.begin(), rows.file_ids.end());
  index.byte_ranges.insert(index.byte_ranges.end(), rows.byte_ranges.begin(),
                           rows.byte_ranges.end());
  index.vectors.insert(index.vectors.end(), rows.vectors.begin(), rows.vectors.end());
  index.last_id = rows.last_id;
  return true;
}

DbStatus refresh_chunk_index(ChunkIndex& index, db::Connection& conn, std::string_view model) {
  const ChunkIndexStamp stamp = stamp_of(index);
  auto update = read_chunk_index_update(conn, stamp, model);
  if (!update) return std::unexpected(update.error());
  if (*update) apply_chunk_index_update(index, stamp, std::move(**update));
  return {};
}

DbResult<std::unordered_set<std::int64_t>> collect_allowed_file_ids(db::Statement& rows) {
  std::unordered_set<std::int64_t> ids;
  auto read = rows.for_each_row<std::int64_t>([&](std::int64_t id) { ids.insert(id); });
  if (!read) return std::unexpected(read.error());
  return ids;
}

std::vector<std::string_view> split_sentences(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '!' || c == '.' || c == '?' || c == '|') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::int8_t> quantize_query_vector(std::span<const float> vector) {
  std::vector<std::int8_t> out(vector.size());
  for (std::size_t i = 0; i < vector.size(); ++i) {
    float v = std::round(vector[i] * 127.0f);  // halves away from zero
    if (!(v >= -127.0f)) v = -127.0f;          // also catches NaN
    if (v > 127.0f) v = 127.0f;
    out[i] = static_cast<std::int8_t>(v);
  }
  return out;
}

std::vector<std::string> meaning_query_words(std::string_view query) {
  std::vector<std::string> out;
  for (const auto& word : split_query_words(query)) {
    for (const auto& token : word) {
      std::size_t chars = 0;
      for (std::size_t pos = 0, len = 0; pos < token.size(); pos += len) {
        text::decode_at(token, pos, len);
        ++chars;
      }
      if (chars > 2 || is_cjk_text(token)) out.push_back(fold_query_text(token));
    }
  }
  return out;
}

std::string choose_meaning_passage(std::string_view chunk_text,
                                   const std::vector<std::string>& query_words) {
  std::string best;
  bool have_best = false;
  std::size_t best_found = 0;
  float best_ratio = 0.0f;
  for (std::string_view piece : split_sentences(chunk_text)) {
    // The piece with runs of white space made one space.
    std::string sentence;
    {
      std::size_t pos = 0;
      std::size_t len = 0;
      bool pending_space = false;
      while (pos < piece.size()) {
        const char32_t ch = text::decode_at(piece, pos, len);
        if (text::is_white_space(ch)) {
          pending_space = !sentence.empty();
        } else {
          if (pending_space) sentence.push_back(' ');
          pending_space = false;
          sentence.append(piece.substr(pos, len));
        }
        pos += len;
      }
    }
    if (sentence.empty()) continue;

    std::vector<bool> found(query_words.size(), false);
    std::string marked;
    std::size_t letters = 0;
    std::size_t non_space = 0;
    std::size_t pos = 0;
    std::size_t len = 0;
    while (pos < sentence.size()) {
      char32_t ch = text::decode_at(sentence, pos, len);
      if (!is_word_char(ch)) {
        if (!text::is_white_space(ch)) ++non_space;
        if (u_isUAlphabetic(static_cast<UChar32>(ch))) ++letters;
        if (ch != 0x200B) marked.append(sentence.substr(pos, len));
        pos += len;
        continue;
      }
      const std::size_t start = pos;
      while (pos < sentence.size()) {
        ch = text::decode_at(sentence, pos, len);
        if (!is_word_char(ch)) break;
        ++non_space;
        if (u_isUAlphabetic(static_cast<UChar32>(ch))) ++letters;
        pos += len;
      }
      const std::string_view word = std::string_view(sentence).substr(start, pos - start);
      const std::string folded = fold_query_text(word);
      bool hit = false;
      for (std::size_t q = 0; q < query_words.size(); ++q) {
        if (!query_words[q].empty() && folded.starts_with(query_words[q])) {
          found[q] = true;
          hit = true;
        }
      }
      if (hit) marked.append(kHighlightOpen);
      marked.append(word);
      if (hit) marked.append(kHighlightClose);
    }
    const auto found_count = static_cast<std::size_t>(std::count(found.begin(), found.end(), true));
    const float ratio =
        non_space == 0 ? 0.0f : static_cast<float>(letters) / static_cast<float>(non_space);
    if (!have_best || found_count > best_found ||
        (found_count == best_found && ratio > best_ratio)) {
      have_best = true;
      best_found = found_count;
      best_ratio = ratio;
      best = std::move(marked);
    }
  }
  return best;
}

namespace {

// The ids of the files that pass the filter clauses. Kept out of line: GCC 12
// reports a false free-nonheap warning when the set's result is destroyed
// inside the search.
[[gnu::noinline]] DbStatus read_allowed_files(db::Connection& conn, const FilterSql& filter_sql,
                                              std::unordered_set<std::int64_t>& out) {
  auto stmt = conn.prepare("SELECT f.id FROM files f WHERE 1=1" + filter_sql.sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto b = bind_filter_values(*stmt, filter_sql, 1); !b) return b;
  auto ids = collect_allowed_file_ids(*stmt);
  if (!ids) return std::unexpected(ids.error());
  out.swap(*ids);
  return {};
}

// One stretch of allowed chunks of one page met by one block of the scan:
// its greatest dot product, the first chunk reaching it, and the page.
struct PageRun {
  std::int64_t page_rowid = 0;
  std::int32_t dot = 0;
  std::size_t chunk = 0;
};

// Chunks per block of the scan (1.5 MB of vectors): blocks are spread over
// the cores, and enough of them keeps every core busy on a loaded machine.
constexpr std::size_t kScanBlock = 4096;
// Chunks whose dot products are computed in one kernel call.
constexpr std::size_t kDotBatch = 256;

// The block's runs in chunk order. A page's chunks normally lie side by side,
// so a block meets each page once and no map is touched per chunk.
void scan_block(const ChunkIndex& index, const std::int8_t* query,
                const std::unordered_set<std::int64_t>* allowed, DotKernel kernel,
                std::size_t begin, std::size_t end, std::vector<PageRun>& runs) {
  const std::int8_t* vectors = index.vectors.data();
  const std::int64_t* pages = index.page_rowids.data();
  const std::int64_t* files = index.file_ids.data();
  // The chunks of one file lie together too: look the set up once per file.
  bool have_file = false;
  std::int64_t last_file = 0;
  bool last_allowed = true;
  const auto is_allowed = [&](std::size_t i) {
    if (allowed == nullptr) return true;
    if (!have_file || files[i] != last_file) {
      have_file = true;
      last_file = files[i];
      last_allowed = allowed->contains(last_file);
    }
    return last_allowed;
  };

  std::int32_t dots[kDotBatch];
  bool open = false;
  PageRun run;
  std::size_t i = begin;
  while (i < end) {
    if (!is_allowed(i)) {
      ++i;
      continue;
    }
    const std::size_t limit = std::min(end, i + kDotBatch);
    std::size_t stop = i + 1;
    while (stop < limit && is_allowed(stop)) ++stop;
    chunk_dots(kernel, query, vectors + i * kChunkDims, stop - i, dots);
    for (std::size_t c = i; c < stop; ++c) {
      const std::int32_t dot = dots[c - i];
      if (open && pages[c] == run.page_rowid) {
        if (dot > run.dot) {  // strictly: the earlier chunk keeps a tie
          run.dot = dot;
          run.chunk = c;
        }
        continue;
      }
      if (open) runs.push_back(run);
      run = PageRun{pages[c], dot, c};
      open = true;
    }
    i = stop;
  }
  if (open) runs.push_back(run);
}

// Block bounds: about kScanBlock chunks each, a cut moved forward past the
// end of the page run it would split.
std::vector<std::size_t> scan_block_bounds(const ChunkIndex& index) {
  const std::size_t chunks = index.chunk_count();
  const std::int64_t* pages = index.page_rowids.data();
  std::vector<std::size_t> bounds{0};
  std::size_t cut = kScanBlock;
  while (cut < chunks) {
    while (cut < chunks && pages[cut] == pages[cut - 1]) ++cut;
    if (cut >= chunks) break;
    bounds.push_back(cut);
    cut += kScanBlock;
  }
  bounds.push_back(chunks);
  return bounds;
}

// Page rowid -> number, by open addressing: the few pages that can still
// make the result are looked up once per run of the whole index.
class PageNumbers {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  explicit PageNumbers(std::size_t pages) {
    while ((std::size_t{1} << bits_) < 2 * pages) ++bits_;
    keys_.resize(std::size_t{1} << bits_);
    numbers_.assign(keys_.size(), kNone);
  }

  std::size_t size() const { return size_; }

  // The page's number, or kNone.
  std::size_t find(std::int64_t page) const { return numbers_[slot_of(page)]; }

  // Gives the page the next number unless it has one.
  void insert(std::int64_t page) {
    const std::size_t at = slot_of(page);
    if (numbers_[at] != kNone) return;
    keys_[at] = page;
    numbers_[at] = size_++;
  }

 private:
  std::size_t slot_of(std::int64_t page) const {
    const std::size_t mask = keys_.size() - 1;
    auto at = static_cast<std::size_t>((static_cast<std::uint64_t>(page) * 0x9E3779B97F4A7C15ull) >>
                                       (64 - bits_));
    while (numbers_[at] != kNone && keys_[at] != page) at = (at + 1) & mask;
    return at;
  }

  int bits_ = 3;
  std::size_t size_ = 0;
  std::vector<std::int64_t> keys_;
  std::vector<std::size_t> numbers_;
};

bool greater_dot(const PageRun& a, const PageRun& b) { return a.dot > b.dot; }

// A dot product that the k-th best page reaches: k different pages have a run
// at least this good. The lowest value when the runs offered name fewer than
// k pages.
std::int32_t result_bound(std::vector<PageRun> runs, std::size_t k) {
  std::sort(runs.begin(), runs.end(), greater_dot);
  PageNumbers seen(std::min(k, runs.size()));
  for (const PageRun& run : runs) {
    seen.insert(run.page_rowid);
    if (seen.size() == k) return run.dot;
  }
  return std::numeric_limits<std::int32_t>::min();
}

}  // namespace

std::vector<PageCandidate> best_pages_by_meaning(const ChunkIndex& index,
                                                 std::span<const std::int8_t> query,
                                                 const std::unordered_set<std::int64_t>* allowed,
                                                 std::size_t k) {
  std::vector<PageCandidate> ranked;
  if (query.size() != kChunkDims || k == 0) return ranked;
  const DotKernel kernel = fastest_dot_kernel();

  // 1. Each block, on any core, reduces its chunks to page runs and offers
  // its k best runs.
  const std::vector<std::size_t> bounds = scan_block_bounds(index);
  const std::size_t blocks = bounds.size() - 1;
  std::vector<std::vector<PageRun>> block_runs(blocks);
  std::vector<std::vector<PageRun>> block_best(blocks);
  const auto scan = [&](std::size_t b) {
    auto& runs = block_runs[b];
    scan_block(index, query.data(), allowed, kernel, bounds[b], bounds[b + 1], runs);
    block_best[b].resize(std::min(k, runs.size()));
    std::partial_sort_copy(runs.begin(), runs.end(), block_best[b].begin(), block_best[b].end(),
                           greater_dot);
  };
  if (blocks == 1) {
    scan(0);
  } else {
    tbb::parallel_for(std::size_t{0}, blocks, scan);
  }

  // 2. Only pages with a run reaching the bound can be among the k best;
  // normally about k of them. Every page of the index is one of them when
  // the offered runs name fewer than k pages (few pages, or a page whose
  // chunks lie apart taking several places).
  std::vector<PageRun> offered;
  for (const auto& best : block_best) offered.insert(offered.end(), best.begin(), best.end());
  const std::int32_t bound = result_bound(std::move(offered), k);
  std::size_t reaching = 0;
  for (const auto& runs : block_runs) {
    for (const PageRun& run : runs) reaching += run.dot >= bound ? 1 : 0;
  }
  PageNumbers chosen(reaching);
  for (const auto& runs : block_runs) {
    for (const PageRun& run : runs) {
      if (run.dot >= bound) chosen.insert(run.page_rowid);
    }
  }

  // 3. All runs of the chosen pages, in chunk order: a page's first run gives
  // its place in the order pages were met; a later run replaces its chunk
  // only with a strictly greater dot product, so the page's chunk is its
  // first chunk with the greatest one.
  constexpr std::size_t kNone = PageNumbers::kNone;
  std::vector<PageCandidate> found(chosen.size());
  std::vector<std::size_t> met(chosen.size(), kNone);
  std::size_t met_count = 0;
  for (const auto& runs : block_runs) {
    for (const PageRun& run : runs) {
      const std::size_t n = chosen.find(run.page_rowid);
      if (n == kNone) continue;
      if (met[n] == kNone) {
        met[n] = met_count++;
        found[n] = PageCandidate{run.page_rowid, run.dot, run.chunk};
      } else if (run.dot > found[n].dot) {
        found[n].dot = run.dot;
        found[n].chunk = run.chunk;
      }
    }
  }

  // 4. The k best: greatest dot product first; equal products in the order
  // the pages were met (the position of each page's first allowed chunk).
  // This total order makes the result the same whatever the number of blocks
  // and the selection algorithm.
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto before = [&found, &met](std::size_t a, std::size_t b) {
    if (found[a].dot != found[b].dot) return found[a].dot > found[b].dot;
    return met[a] < met[b];
  };
  const std::size_t keep = std::min(k, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                    before);
  ranked.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) ranked.push_back(found[order[i]]);
  return ranked;
}

DbResult<std::vector<SearchHit>> semantic_search(db::Connection& conn, ChunkIndex& index,
                                                 std::string_view model,
                                                 std::span<const float> query_vector,
                                                 std::string_view query_text,
                                                 const SearchFilters& filters, std::size_t k,
                                                 bool refresh) {
  std::vector<SearchHit> hits;
  if (query_vector.size() != kChunkDims || k == 0) return hits;
  if (refresh) {
    if (auto refreshed = refresh_chunk_index(index, conn, model); !refreshed)
      return std::unexpected(refreshed.error());
  } else if (index.model != model) {
    return hits;  // nothing of this model held yet
  }

  // Allowed files.
  const FilterSql filter_sql = build_filter_sql(filters, 1);
  const bool filtered = !filter_sql.sql.empty();
  std::unordered_set<std::int64_t> allowed;
  if (filtered) {
    if (auto r = read_allowed_files(conn, filter_sql, allowed); !r)
      return std::unexpected(r.error());
  }

  const std::vector<std::int8_t> query = quantize_query_vector(query_vector);
  const std::vector<PageCandidate> ranked =
      best_pages_by_meaning(index, query, filtered ? &allowed : nullptr, k);

  const std::vector<std::string> words = meaning_query_words(query_text);

  // Snippets from the best chunk of each page.
  std::vector<MeaningRecord> records;
  {
    auto body_stmt = conn.prepare("SELECT body FROM pages_fts WHERE rowid = ?1");
    if (!body_stmt) return std::unexpected(body_stmt.error());
    // The index may be older than the pages (it is refreshed beside the
    // search), and page rowids are reused: a page stored after a delete can
    // take the rowid of a page the index still holds vectors of. A chunk
    // counts only while the page still has it.
    auto own_stmt = conn.prepare_cached(
        "SELECT 1 FROM chunk_vectors WHERE page_rowid = ?1 AND start_byte = ?2 AND end_byte = ?3 "
        "AND vec = ?4 LIMIT 1");
    if (!own_stmt) return std::unexpected(own_stmt.error());
    for (const PageCandidate& cand : ranked) {
      const std::int64_t rowid = cand.page_rowid;
      own_stmt->reset();
      const auto own_range = index.byte_ranges[cand.chunk];
      const auto* vec =
          reinterpret_cast<const std::uint8_t*>(index.vectors.data()) + cand.chunk * kChunkDims;
      if (auto b = own_stmt->bind_all(rowid, static_cast<std::int64_t>(own_range.first),
                                      static_cast<std::int64_t>(own_range.second),
                                      db::Blob{std::span(vec, kChunkDims)});
          !b)
        return std::unexpected(b.error());
      auto own = own_stmt->step();
      if (!own) return std::unexpected(own.error());
      if (!*own) continue;
      body_stmt->reset();
      if (auto b = body_stmt->bind(1, rowid); !b) return std::unexpected(b.error());
      auto has = body_stmt->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) continue;
      const std::string_view body = body_stmt->text_view(0);
      const auto range = index.byte_ranges[cand.chunk];
      std::string_view chunk_text = body;
      if (range.first <= range.second && range.second <= body.size() &&
          text::is_char_boundary(body, range.first) && text::is_char_boundary(body, range.second)) {
        chunk_text = body.substr(range.first, range.second - range.first);
      }
      const std::string cleaned = text::strip_markup(strip_highlight_marks(chunk_text).view());
      const std::string passage = choose_meaning_passage(cleaned, words);
      records.push_back(MeaningRecord{rowid, static_cast<float>(cand.dot) / kChunkDotScale,
                                      truncate_snippet(passage), range});
    }
  }

  auto has_context = db::fts_has_context_column(conn);
  if (!has_context) return std::unexpected(has_context.error());
  const std::string hit_sql =
      std::string("SELECT f.id, f.display_path, f.file_name, m.page_num, m.source, ") +
      (*has_context ? "p.context" : "''") +
      ", m.kind, f.path_raw "
      "FROM pages_meta m JOIN files f ON f.id = m.file_id "
      "JOIN pages_fts p ON p.rowid = m.rowid WHERE m.rowid = ?1";
  auto hit_stmt = conn.prepare(hit_sql);
  if (!hit_stmt) return std::unexpected(hit_stmt.error());
  bool dropped = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (auto& record : records) {
    hit_stmt->reset();
    if (auto b = hit_stmt->bind(1, record.page_rowid); !b) return std::unexpected(b.error());
    auto has = hit_stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) {
      dropped = true;
      continue;
    }
    SearchHit hit;
    auto file_id = hit_stmt->int64(0);
    if (!file_id) return std::unexpected(file_id.error());
    auto path = db::read_file_path_column(*hit_stmt, 1, 7);
    if (!path) return std::unexpected(path.error());
    auto page = hit_stmt->int64(3);
    if (!page) return std::unexpected(page.error());
    auto kind = hit_stmt->int64(6);
    if (!kind) return std::unexpected(kind.error());
    hit.path = paths::make_path_key(*path);
    hit.file_name = std::string(hit_stmt->text_view(2));
    hit.snippet = std::move(record.snippet);
    const auto context = db::strip_cjk_separators(hit_stmt->text_view(5));
    auto heading = cards::section_path_from_context(context.view());
    hit.section = std::move(heading.heading);
    hit.parent_section = std::move(heading.parent);
    hit.section_is_heading = heading.from_caption;
    hit.kind =
        (*kind >= 0 && *kind <= 5) ? static_cast<cards::PageKind>(*kind) : cards::PageKind::Text;
    hit.file_id = *file_id;
    hit.page_num = static_cast<std::int32_t>(*page);
    hit.score = record.score;
    hit.is_ocr = hit_stmt->text_view(4) == "ocr";
    hits.push_back(std::move(hit));
    ranges.push_back(record.range);
  }
  if (!dropped) {
    for (std::size_t i = 0; i < hits.size(); ++i) hits[i].chunk_range = ranges[i];
  }
  return hits;
}

}  // namespace marl_core::query
