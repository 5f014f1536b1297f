#include "query/semantic.h"

#include <immintrin.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "cards/sections.h"
#include "db/cjk_segment.h"
#include "db/file_rows.h"
#include "db/schema.h"
#include "indexer/path_key.h"
#include "query/parse.h"
#include "query/snippet.h"
#include "query/text_basics.h"
#include "text/page_text.h"
#include "units/text_chars.h"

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

bool is_char_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return pos == text.size();
  return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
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
    auto page = stmt->int64(1);
    if (!page) return std::unexpected(page.error());
    auto file = stmt->int64(2);
    if (!file) return std::unexpected(file.error());
    auto start = stmt->int64(3);
    if (!start) return std::unexpected(start.error());
    auto end = stmt->int64(4);
    if (!end) return std::unexpected(end.error());
    constexpr auto kMax = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
    if (*start < 0 || *start > kMax) return std::unexpected(out_of_range_error(*start));
    if (*end < 0 || *end > kMax) return std::unexpected(out_of_range_error(*end));
    index.page_rowids.push_back(*page);
    index.file_ids.push_back(*file);
    index.byte_ranges.emplace_back(static_cast<std::uint32_t>(*start),
                                   static_cast<std::uint32_t>(*end));
    const auto* bytes = reinterpret_cast<const std::int8_t*>(vec.data());
    index.vectors.insert(index.vectors.end(), bytes, bytes + kChunkDims);
  }
}

DbStatus refresh_chunk_index(ChunkIndex& index, db::Connection& conn, std::string_view model) {
  auto stmt = conn.prepare_cached("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM chunk_vectors");
  if (!stmt) return std::unexpected(stmt.error());
  auto has = stmt->step();
  if (!has) return std::unexpected(has.error());
  if (!*has) return std::unexpected(db::no_row_error("the chunk vector count"));
  auto count = stmt->int64(0);
  if (!count) return std::unexpected(count.error());
  auto max_id = stmt->int64(1);
  if (!max_id) return std::unexpected(max_id.error());
  stmt->reset();
  const auto n = *count;
  const auto m = *max_id;

  if (index.model == model) {
    if (n == static_cast<std::int64_t>(index.chunk_count()) && m == index.last_id) return {};
    if (index.last_id < m) {
      if (auto loaded = load_chunk_index(index, conn); !loaded) return loaded;
      if (static_cast<std::int64_t>(index.chunk_count()) == n) return {};
    }
  }
  index.reset(model);
  return load_chunk_index(index, conn);
}

DbResult<std::unordered_set<std::int64_t>> collect_allowed_file_ids(db::Statement& rows) {
  std::unordered_set<std::int64_t> ids;
  while (true) {
    auto has = rows.step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return ids;
    auto id = rows.int64(0);
    if (!id) return std::unexpected(id.error());
    ids.insert(*id);
  }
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

namespace {

std::int32_t chunk_dot_portable(const std::int8_t* a, const std::int8_t* b) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < kChunkDims; ++i) {
    sum += static_cast<std::int16_t>(a[i]) * static_cast<std::int16_t>(b[i]);
  }
  return sum;
}

// Bytes widened to 16 bits, multiplied and summed pairwise into 32-bit lanes
// (vpmaddwd): the scan is then bound by memory bandwidth.
__attribute__((target("avx2"))) std::int32_t chunk_dot_avx2(const std::int8_t* a,
                                                            const std::int8_t* b) {
  __m256i acc = _mm256_setzero_si256();
  for (std::size_t i = 0; i < kChunkDims; i += 16) {
    const __m256i va =
        _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i vb =
        _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(va, vb));
  }
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

using DotFn = std::int32_t (*)(const std::int8_t*, const std::int8_t*);

DotFn pick_chunk_dot() {
  return __builtin_cpu_supports("avx2") ? chunk_dot_avx2 : chunk_dot_portable;
}

const DotFn kChunkDot = pick_chunk_dot();

}  // namespace

std::int32_t chunk_dot(const std::int8_t* a, const std::int8_t* b) { return kChunkDot(a, b); }

std::vector<std::string> meaning_query_words(std::string_view query) {
  std::vector<std::string> out;
  for (const auto& word : split_query_words(query)) {
    for (const auto& token : word) {
      std::size_t chars = 0;
      for (std::size_t pos = 0, len = 0; pos < token.size(); pos += len) {
        units::decode_char_at(token, pos, len);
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
        const char32_t ch = units::decode_char_at(piece, pos, len);
        if (units::is_white_space(ch)) {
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
      char32_t ch = units::decode_char_at(sentence, pos, len);
      if (!is_word_char(ch)) {
        if (!units::is_white_space(ch)) ++non_space;
        if (u_isUAlphabetic(static_cast<UChar32>(ch))) ++letters;
        if (ch != 0x200B) marked.append(sentence.substr(pos, len));
        pos += len;
        continue;
      }
      const std::size_t start = pos;
      while (pos < sentence.size()) {
        ch = units::decode_char_at(sentence, pos, len);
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

}  // namespace

std::vector<PageCandidate> best_pages_by_meaning(const ChunkIndex& index,
                                                 std::span<const std::int8_t> query,
                                                 const std::unordered_set<std::int64_t>* allowed,
                                                 std::size_t k) {
  std::vector<PageCandidate> ranked;
  if (query.size() != kChunkDims || k == 0) return ranked;
  const std::size_t chunks = index.chunk_count();
  // Page rowid -> position in `ranked`.
  std::unordered_map<std::int64_t, std::size_t> slot;
  slot.reserve(std::min<std::size_t>(chunks, std::size_t{1} << 16));
  const std::int8_t* vec = index.vectors.data();
  const std::int64_t* pages = index.page_rowids.data();
  const DotFn dot_of = kChunkDot;
  for (std::size_t i = 0; i < chunks; ++i) {
    if (allowed != nullptr && !allowed->contains(index.file_ids[i])) continue;
    const std::int32_t dot = dot_of(query.data(), vec + i * kChunkDims);
    // Chunks of one page usually lie together: try the last page first.
    if (!ranked.empty() && ranked.back().page_rowid == pages[i]) {
      if (dot > ranked.back().dot) ranked.back() = PageCandidate{pages[i], dot, i};
      continue;
    }
    auto [it, inserted] = slot.try_emplace(pages[i], ranked.size());
    if (inserted) {
      ranked.push_back(PageCandidate{pages[i], dot, i});
    } else if (dot > ranked[it->second].dot) {
      ranked[it->second] = PageCandidate{pages[i], dot, i};
    }
  }
  const auto by_dot = [](const PageCandidate& a, const PageCandidate& b) { return a.dot > b.dot; };
  if (ranked.size() > k) {
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(k), ranked.end(),
                      by_dot);
    ranked.resize(k);
  } else {
    std::sort(ranked.begin(), ranked.end(), by_dot);
  }
  return ranked;
}

DbResult<std::vector<SearchHit>> semantic_search(db::Connection& conn, ChunkIndex& index,
                                                 std::string_view model,
                                                 std::span<const float> query_vector,
                                                 std::string_view query_text,
                                                 const SearchFilters& filters, std::size_t k) {
  std::vector<SearchHit> hits;
  if (query_vector.size() != kChunkDims || k == 0) return hits;
  if (auto refreshed = refresh_chunk_index(index, conn, model); !refreshed) {
    return std::unexpected(refreshed.error());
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
    for (const PageCandidate& cand : ranked) {
      const std::int64_t rowid = cand.page_rowid;
      body_stmt->reset();
      if (auto b = body_stmt->bind(1, rowid); !b) return std::unexpected(b.error());
      auto has = body_stmt->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) continue;
      const std::string_view body = body_stmt->text_view(0);
      const auto range = index.byte_ranges[cand.chunk];
      std::string_view chunk_text = body;
      if (range.first <= range.second && range.second <= body.size() &&
          is_char_boundary(body, range.first) && is_char_boundary(body, range.second)) {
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
    hit.path = indexer::make_path_key(*path);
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
