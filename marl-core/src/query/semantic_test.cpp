#include "query/semantic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <unordered_set>

#include "db/failed_files.h"
#include "query/smart_test_index.h"

namespace marl_core::query {
namespace {

using testing::axis_vector;
using ::testing::ElementsAre;
using testing::FileSpec;
using testing::SmartIndex;
using testing::stored_vector;

constexpr std::string_view kModel = "mdbr-leaf-ir-q8";
const std::string O = std::string(kHighlightOpen);
const std::string C = std::string(kHighlightClose);

struct SentenceCase {
  std::string text;
  std::vector<std::string> pieces;
};

TEST(SplitSentences, CutsAtEverySeparator) {
  const std::vector<SentenceCase> cases = {
      {"", {""}},
      {"no separators here", {"no separators here"}},
      {"The output is 3.3 V", {"The output is 3", "3 V"}},
      {".a.", {"", "a", ""}},
      {"x!!y", {"x", "", "y"}},
      {"a|b?c\nd", {"a", "b", "c", "d"}},
      {"Ratings|Vin max 5.5 V|Input voltage range",
       {"Ratings", "Vin max 5", "5 V", "Input voltage range"}},
  };
  for (const auto& c : cases) {
    const auto got = split_sentences(c.text);
    std::vector<std::string> as_strings(got.begin(), got.end());
    EXPECT_EQ(as_strings, c.pieces) << c.text;
  }
}

TEST(QuantizeQueryVector, RoundsHalfAwayFromZeroAndClamps) {
  const std::vector<std::pair<float, int>> cases = {
      {0.5f, 64},    {-0.5f, -64}, {-1.0f, -127},      {1.2f, 127},
      {-3.0f, -127}, {0.0f, 0},    {1.0f / 127.0f, 1}, {0.1f, 13}};
  for (const auto& [in, want] : cases) {
    const float v[1] = {in};
    EXPECT_EQ(quantize_query_vector(v)[0], want) << in;
  }
}

TEST(ChunkDot, EqualUnitVectorsGiveAbout0857) {
  const std::vector<float> v(kChunkDims, 1.0f / std::sqrt(static_cast<float>(kChunkDims)));
  const auto q = quantize_query_vector(v);
  ASSERT_EQ(q[0], 6);
  const std::int32_t dot = chunk_dot(q.data(), q.data());
  EXPECT_EQ(dot, 13824);
  EXPECT_NEAR(static_cast<float>(dot) / kChunkDotScale, 0.857f, 0.001f);
  // Extremes do not overflow.
  const std::vector<std::int8_t> lo(kChunkDims, -127);
  EXPECT_EQ(chunk_dot(lo.data(), lo.data()), 127 * 127 * 384);
}

TEST(ChunkDot, MatchesAPlainSumOnVariedBytes) {
  std::vector<std::int8_t> a(kChunkDims);
  std::vector<std::int8_t> b(kChunkDims);
  for (std::size_t i = 0; i < kChunkDims; ++i) {
    a[i] = static_cast<std::int8_t>(static_cast<int>((i * 37) % 255) - 127);
    b[i] = static_cast<std::int8_t>(127 - static_cast<int>((i * 91) % 255));
  }
  std::int32_t want = 0;
  for (std::size_t i = 0; i < kChunkDims; ++i) want += a[i] * b[i];
  EXPECT_EQ(chunk_dot(a.data(), b.data()), want);
}

struct PassageCase {
  std::string name;
  std::string query;
  std::string chunk;
  std::string passage;
};

TEST(ChooseMeaningPassage, PicksTheSentenceWithMostQueryWords) {
  const std::vector<PassageCase> cases = {
      {"full stop inside a number ends the piece", "voltage regulator",
       "The regulator output voltage is 3.3 V",
       "The " + O + "regulator" + C + " output " + O + "voltage" + C + " is 3"},
      {"pipe-separated table cells", "input voltage", "Ratings|Vin max 5.5 V|Input voltage range",
       O + "Input" + C + " " + O + "voltage" + C + " range"},
      {"equal counts: more letters wins", "voltage",
       "Voltage 12 34 56 78. The voltage rises slowly",
       "The " + O + "voltage" + C + " rises slowly"},
      {"equal counts and ratios: earlier wins", "voltage", "voltage one. voltage two",
       O + "voltage" + C + " one"},
      {"no query words: letter ratio alone", "a to b", "12 34 56. Plain words here",
       "Plain words here"},
      {"query word marks a longer word", "volt", "The voltage is high",
       "The " + O + "voltage" + C + " is high"},
      {"one-character CJK word kept; marks removed", "\xE9\x9B\xBB",
       "\xE9\x9B\xBB\xE2\x80\x8B\xE5\x9C\xA7", O + "\xE9\x9B\xBB" + C + "\xE5\x9C\xA7"},
      {"white space runs collapse", "power", "  power \t  supply  ", O + "power" + C + " supply"},
      {"blank text gives nothing", "power", " . \n ", ""},
      {"diacritics folded", "resume", "Le r\xC3\xA9sum\xC3\xA9 final",
       "Le " + O + "r\xC3\xA9sum\xC3\xA9" + C + " final"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_meaning_passage(c.chunk, meaning_query_words(c.query)), c.passage) << c.name;
  }
}

TEST(MeaningQueryWords, KeepsLongAndCjkTokensFolded) {
  EXPECT_THAT(meaning_query_words("a to b"), ElementsAre());
  EXPECT_THAT(meaning_query_words("Input VOLTAGE input"), ElementsAre("input", "voltage", "input"));
  EXPECT_THAT(meaning_query_words("\xE9\x9B\xBB"), ElementsAre("\xE9\x9B\xBB"));
}

class ChunkIndexTest : public ::testing::Test {
 protected:
  std::int64_t count_rows() {
    auto s = idx_.rw().prepare("SELECT COUNT(*) FROM chunk_vectors");
    return *db::single_int64(*s);
  }
  SmartIndex idx_;
};

TEST_F(ChunkIndexTest, RefreshFollowsAddedReplacedAndSwitchedVectors) {
  auto reader = idx_.open_reader();
  ChunkIndex index;

  // Empty table: reset to the model, nothing held.
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.model, kModel);
  EXPECT_EQ(index.chunk_count(), 0u);
  EXPECT_EQ(index.last_id, 0);

  const auto a = idx_.add_file({"/lib/a.pdf", {"alpha page one", "alpha page two"}});
  idx_.embed(kModel, a, 1,
             {{0, 5, stored_vector(axis_vector(0))}, {6, 10, stored_vector(axis_vector(1))}});
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.chunk_count(), 2u);
  const auto first_last = index.last_id;

  // Rows only added: the new page's rows are appended after the old ones.
  idx_.embed(kModel, a, 2, {{0, 5, stored_vector(axis_vector(2))}});
  const auto before = index.page_rowids;
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.chunk_count(), 3u);
  EXPECT_EQ(static_cast<std::int64_t>(index.chunk_count()), count_rows());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), index.page_rowids.begin()));
  EXPECT_GT(index.last_id, first_last);
  EXPECT_EQ(index.byte_ranges.back(), std::make_pair(0u, 5u));

  // A page re-embedded (old rows deleted, one added): whole reload.
  idx_.embed(kModel, a, 1, {{1, 4, stored_vector(axis_vector(3))}});
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.chunk_count(), 2u);
  EXPECT_EQ(static_cast<std::int64_t>(index.chunk_count()), count_rows());
  EXPECT_EQ(index.vectors.size(), 2 * kChunkDims);
  // Ascending id order: page 2's chunk is older than page 1's new chunk.
  EXPECT_EQ(index.page_rowids[0], idx_.page_rowid(a, 2));
  EXPECT_EQ(index.page_rowids[1], idx_.page_rowid(a, 1));
  EXPECT_EQ(index.file_ids[1], a);

  // Another model name: reloaded whole, and the stored model no longer matches.
  ASSERT_TRUE(refresh_chunk_index(index, reader, "granite-97m-multilingual-r2-q8"));
  EXPECT_EQ(index.model, "granite-97m-multilingual-r2-q8");
  EXPECT_EQ(index.chunk_count(), 0u);
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.chunk_count(), 2u);
}

// The rows are read against what the index held when the read began, with
// no lock on the index; an update lands only on the index it was read for,
// so that a refresh never undoes a newer one or a reset.
TEST_F(ChunkIndexTest, AnUpdateReadAgainstAStampLandsOnlyOnThatIndex) {
  auto reader = idx_.open_reader();
  const auto a = idx_.add_file({"/lib/a.pdf", {"alpha page one", "alpha page two"}});
  idx_.embed(kModel, a, 1, {{0, 5, stored_vector(axis_vector(0))}});
  ChunkIndex index;
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  ASSERT_EQ(index.chunk_count(), 1u);

  // Up to date: nothing to read.
  auto none = read_chunk_index_update(reader, stamp_of(index), kModel);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  // Rows added: read as an append, while the index is still searched.
  idx_.embed(kModel, a, 2, {{0, 5, stored_vector(axis_vector(1))}});
  const ChunkIndexStamp stamp = stamp_of(index);
  auto added = read_chunk_index_update(reader, stamp, kModel);
  ASSERT_TRUE(added && added->has_value());
  EXPECT_TRUE((*added)->append);
  EXPECT_EQ(index.chunk_count(), 1u) << "reading changes nothing";
  ChunkIndex moved_on = index;
  moved_on.reset(kModel);  // a reset came first
  EXPECT_FALSE(apply_chunk_index_update(moved_on, stamp, **added));
  EXPECT_EQ(moved_on.chunk_count(), 0u);
  ASSERT_TRUE(apply_chunk_index_update(index, stamp, std::move(**added)));
  EXPECT_EQ(index.chunk_count(), 2u);
  EXPECT_EQ(index.page_rowids[1], idx_.page_rowid(a, 2));

  // A page re-embedded: a whole new index in the old one's place.
  idx_.embed(kModel, a, 1, {{1, 4, stored_vector(axis_vector(3))}});
  auto whole = read_chunk_index_update(reader, stamp_of(index), kModel);
  ASSERT_TRUE(whole && whole->has_value());
  EXPECT_FALSE((*whole)->append);
  ASSERT_TRUE(apply_chunk_index_update(index, stamp_of(index), std::move(**whole)));
  EXPECT_EQ(static_cast<std::int64_t>(index.chunk_count()), count_rows());
  EXPECT_EQ(index.page_rowids[1], idx_.page_rowid(a, 1));
}

TEST_F(ChunkIndexTest, ShortVectorIsNeverHeldAndResultsStayRight) {
  auto reader = idx_.open_reader();
  const auto a = idx_.add_file({"/lib/a.pdf", {"voltage regulator output", "other page text"}});
  auto short_vec = stored_vector(axis_vector(0));
  short_vec.pop_back();
  idx_.embed(kModel, a, 1, {{0, 7, stored_vector(axis_vector(0))}, {0, 7, short_vec}});
  idx_.embed(kModel, a, 2, {{0, 5, stored_vector(axis_vector(5))}});
  ChunkIndex index;
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.chunk_count(), 2u);
  const auto last = index.last_id;
  EXPECT_EQ(last, 3);  // the skipped row's id still counts
  // The count never matches, so each refresh reloads whole with the same result.
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));
  EXPECT_EQ(index.chunk_count(), 2u);
  EXPECT_EQ(index.last_id, last);
  const auto q = axis_vector(0);
  auto hits = semantic_search(reader, index, kModel, q, "voltage", {}, 10);
  ASSERT_TRUE(hits);
  ASSERT_FALSE(hits->empty());
  EXPECT_EQ(hits->front().page_num, 1);
}

TEST(LoadChunkIndex, OffsetsOutsideThirtyTwoBitsFailTheLoad) {
  SmartIndex idx;
  const auto a = idx.add_file({"/lib/a.pdf", {"alpha beta gamma"}});
  idx.embed(kModel, a, 1, {{0, std::int64_t{1} << 33, stored_vector(axis_vector(0))}});
  auto reader = idx.open_reader();
  ChunkIndex index;
  auto r = refresh_chunk_index(index, reader, kModel);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
}

class SemanticSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = idx_.add_file(
        {"/lib/docs/reg.pdf",
         {"The regulator output voltage is 3.3 V. Other words follow here.",
          "Ratings|Vin max 5.5 V|Input voltage range", "Unrelated cooking recipe text"},
         100,
         2000});
    b_ = idx_.add_file({"/lib/scans/scan.pdf", {"Scanned voltage divider page"}, 100, 3000, {1}});
    const std::string body1 = "The regulator output voltage is 3.3 V. Other words follow here.";
    idx_.embed(
        kModel, a_, 1,
        {{0, 37, stored_vector(axis_vector(0, 0.2f, 1))},
         {39, static_cast<std::int64_t>(body1.size()), stored_vector(axis_vector(0, 0.5f, 1))}});
    idx_.embed(kModel, a_, 2, {{0, 41, stored_vector(axis_vector(0, 0.4f, 1))}});
    idx_.embed(kModel, a_, 3, {{0, 10, stored_vector(axis_vector(7))}});
    idx_.embed(kModel, b_, 1, {{0, 9999, stored_vector(axis_vector(0, 0.3f, 1))}});
  }
  SmartIndex idx_;
  std::int64_t a_ = 0;
  std::int64_t b_ = 0;
};

TEST_F(SemanticSearchTest, BestChunkPerPageBestPageFirst) {
  auto reader = idx_.open_reader();
  ChunkIndex index;
  auto hits = semantic_search(reader, index, kModel, axis_vector(0), "voltage regulator", {}, 3);
  ASSERT_TRUE(hits) << hits.error().message;
  ASSERT_EQ(hits->size(), 3u);
  // Page 1 of a: the closer of its two chunks (the first).
  EXPECT_EQ((*hits)[0].file_id, a_);
  EXPECT_EQ((*hits)[0].page_num, 1);
  EXPECT_EQ((*hits)[0].chunk_range, std::make_pair(0u, 37u));
  EXPECT_EQ((*hits)[0].snippet,
            "The " + O + "regulator" + C + " output " + O + "voltage" + C + " is 3");
  EXPECT_EQ((*hits)[0].file_name, "reg.pdf");
  EXPECT_EQ((*hits)[0].path.path, std::filesystem::path("/lib/docs/reg.pdf"));
  EXPECT_FALSE((*hits)[0].is_ocr);
  EXPECT_GT((*hits)[0].score, (*hits)[1].score);
  // The scanned page: stale range (past the body) so the whole body is used.
  EXPECT_EQ((*hits)[1].file_id, b_);
  EXPECT_TRUE((*hits)[1].is_ocr);
  EXPECT_EQ((*hits)[1].snippet, "Scanned " + O + "voltage" + C + " divider page");
  EXPECT_EQ((*hits)[2].page_num, 2);
  EXPECT_FALSE((*hits)[2].weak);
  EXPECT_FALSE((*hits)[2].literal);
  EXPECT_FALSE((*hits)[2].figure);
  EXPECT_FALSE((*hits)[2].page_range);
  // Score is the dot product over 127 * 127.
  const auto q = quantize_query_vector(axis_vector(0));
  const auto s = quantize_query_vector(axis_vector(0, 0.2f, 1));
  EXPECT_FLOAT_EQ((*hits)[0].score, static_cast<float>(chunk_dot(q.data(), s.data())) / 16129.0f);
}

TEST_F(SemanticSearchTest, EmptyInputsLeaveTheIndexUntouched) {
  auto reader = idx_.open_reader();
  for (std::size_t dims : {std::size_t{383}, std::size_t{385}}) {
    ChunkIndex index;
    std::vector<float> v(dims, 0.05f);
    auto hits = semantic_search(reader, index, kModel, v, "voltage", {}, 10);
    ASSERT_TRUE(hits);
    EXPECT_TRUE(hits->empty());
    EXPECT_TRUE(index.model.empty());
  }
  ChunkIndex index;
  auto hits = semantic_search(reader, index, kModel, axis_vector(0), "voltage", {}, 0);
  ASSERT_TRUE(hits);
  EXPECT_TRUE(hits->empty());
  EXPECT_TRUE(index.model.empty());
}

TEST_F(SemanticSearchTest, FiltersChooseAllowedFiles) {
  auto reader = idx_.open_reader();
  ChunkIndex index;
  SearchFilters none_match;
  none_match.size_min = 1'000'000;
  auto hits = semantic_search(reader, index, kModel, axis_vector(0), "voltage", none_match, 10);
  ASSERT_TRUE(hits);
  EXPECT_TRUE(hits->empty());

  SearchFilters only_b;
  only_b.file_id = b_;
  hits = semantic_search(reader, index, kModel, axis_vector(0), "voltage", only_b, 10);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().file_id, b_);

  SearchFilters folder;
  folder.folder = FolderScope{"/lib/docs", "/lib/docs"};
  hits = semantic_search(reader, index, kModel, axis_vector(0), "voltage", folder, 10);
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->size(), 3u);
  for (const auto& h : *hits) EXPECT_EQ(h.file_id, a_);
}

TEST(SemanticSearch, EqualChunksKeepTheLowerIdAndPathsComeFromRawForm) {
  SmartIndex idx;
  const std::string raw_name = std::string("/lib/caf\xE9 notes.pdf");  // not UTF-8
  const auto f = idx.add_file({raw_name, {"Gamma alpha text. Gamma beta text."}});
  const auto v = stored_vector(axis_vector(4));
  idx.embed(kModel, f, 1, {{0, 16, v}, {18, 34, v}});
  auto reader = idx.open_reader();
  ChunkIndex index;
  auto hits = semantic_search(reader, index, kModel, axis_vector(4), "gamma", {}, 5);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().chunk_range, std::make_pair(0u, 16u));
  EXPECT_EQ(hits->front().path.path.native(), raw_name);
}

// The index is searched as it is while a refresh brings it up to date, and
// page rowids (and file ids) are reused after a delete: the page stored in
// place of a deleted one must not be scored by the vectors of the old page.
TEST(SemanticSearch, AVectorThatIsNoLongerThePagesOwnCountsForNothing) {
  SmartIndex idx;
  const auto kept = idx.add_file({"/lib/kept.pdf", {"Regulator notes kept."}});
  idx.embed(kModel, kept, 1, {{0, 21, stored_vector(axis_vector(0, 0.6f, 1))}});
  const auto old = idx.add_file({"/lib/old.pdf", {"Regulator output voltage."}});
  idx.embed(kModel, old, 1, {{0, 25, stored_vector(axis_vector(0))}});
  const std::int64_t old_rowid = idx.page_rowid(old, 1);
  auto reader = idx.open_reader();
  ChunkIndex index;
  ASSERT_TRUE(refresh_chunk_index(index, reader, kModel));

  const paths::PathRecord gone = paths::make_path_key("/lib/old.pdf");
  const auto deleted = db::delete_indexed_file(idx.rw(), std::span(&gone, 1));
  ASSERT_TRUE(deleted && *deleted == 1);
  const auto added = idx.add_file({"/lib/recipes.pdf", {"Bread and butter pudding."}});
  ASSERT_EQ(idx.page_rowid(added, 1), old_rowid) << "the rowid is taken again";

  struct Row {
    const char* name;
    bool embedded;  // the new page has vectors of its own, not yet in the index
  };
  for (const Row row : {Row{"not embedded yet", false}, Row{"embedded since", true}}) {
    SCOPED_TRACE(row.name);
    if (row.embedded) idx.embed(kModel, added, 1, {{0, 25, stored_vector(axis_vector(9))}});
    auto hits = semantic_search(reader, index, kModel, axis_vector(0), "regulator", {}, 5,
                                /*refresh=*/false);
    ASSERT_TRUE(hits) << hits.error().message;
    std::vector<std::string> names;
    for (const auto& hit : *hits) names.push_back(hit.file_name);
    EXPECT_EQ(names, std::vector<std::string>{"kept.pdf"});
  }
}

TEST(SemanticSearch, SelectsTheKBest) {
  SmartIndex idx;
  std::vector<std::string> pages;
  for (int i = 0; i < 30; ++i) pages.push_back("page number " + std::to_string(i) + " words");
  const auto f = idx.add_file({"/lib/many.pdf", pages});
  for (std::uint32_t p = 1; p <= 30; ++p) {
    idx.embed(kModel, f, p,
              {{0, 4, stored_vector(axis_vector(0, 0.1f * static_cast<float>(p), 1))}});
  }
  auto reader = idx.open_reader();
  ChunkIndex index;
  auto hits = semantic_search(reader, index, kModel, axis_vector(0), "page", {}, 5);
  ASSERT_TRUE(hits);
  std::vector<int> got;
  for (const auto& h : *hits) got.push_back(h.page_num);
  EXPECT_THAT(got, ElementsAre(1, 2, 3, 4, 5));
}

// The scan written as plainly as possible: every allowed chunk in index order,
// a map from page to its best chunk (replaced only by a strictly greater dot
// product), pages listed in the order first met, then a stable sort by dot
// product. Every page; the k best are the first k.
std::vector<PageCandidate> reference_scan(const ChunkIndex& index,
                                          const std::vector<std::int8_t>& query,
                                          const std::unordered_set<std::int64_t>* allowed) {
  std::vector<PageCandidate> pages;
  std::map<std::int64_t, std::size_t> slot;
  for (std::size_t i = 0; i < index.chunk_count(); ++i) {
    if (allowed != nullptr && !allowed->contains(index.file_ids[i])) continue;
    std::int32_t dot = 0;
    for (std::size_t d = 0; d < kChunkDims; ++d) {
      dot += int{query[d]} * int{index.vectors[i * kChunkDims + d]};
    }
    const auto page = index.page_rowids[i];
    auto it = slot.find(page);
    if (it == slot.end()) {
      slot.emplace(page, pages.size());
      pages.push_back(PageCandidate{page, dot, i});
    } else if (dot > pages[it->second].dot) {
      pages[it->second] = PageCandidate{page, dot, i};
    }
  }
  std::stable_sort(pages.begin(), pages.end(),
                   [](const PageCandidate& a, const PageCandidate& b) { return a.dot > b.dot; });
  return pages;
}

enum class PageLayout {
  Runs,         // each page's chunks side by side, 1 to 6 of them
  Interleaved,  // every chunk on a page drawn at random from a few hundred
  OnePage,      // one page for the whole index
};

struct ScanCase {
  std::string name;
  std::size_t chunks;
  PageLayout layout;
  std::vector<int> values;  // the bytes vectors and query are drawn from; empty: all
  std::optional<std::vector<std::int64_t>> allowed;
};

// `count` bytes drawn from `values` (all of -128..127 when empty); a multiple
// of 4. Each random byte picks through a table: fast enough for millions.
std::vector<std::int8_t> random_bytes(const std::vector<int>& values, std::size_t count,
                                      std::mt19937& rng) {
  std::int8_t byte_of[256];
  for (int i = 0; i < 256; ++i) {
    byte_of[i] = static_cast<std::int8_t>(
        values.empty() ? i - 128 : values[static_cast<std::size_t>(i) % values.size()]);
  }
  std::vector<std::int8_t> bytes(count);
  for (std::size_t i = 0; i < count; i += 4) {
    const auto r = static_cast<std::uint32_t>(rng());
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = byte_of[(r >> (8 * j)) & 0xFF];
  }
  return bytes;
}

ChunkIndex random_index(const ScanCase& c, std::mt19937& rng) {
  ChunkIndex index;
  index.model = std::string(kModel);
  std::uniform_int_distribution<int> run_length(1, 6);
  std::uniform_int_distribution<std::int64_t> some_page(1, 300);
  index.vectors = random_bytes(c.values, c.chunks * kChunkDims, rng);
  std::int64_t page = 1000;
  int left = 0;
  for (std::size_t i = 0; i < c.chunks; ++i) {
    std::int64_t this_page = 1;
    switch (c.layout) {
      case PageLayout::Runs:
        if (left == 0) {
          // Rowids not in chunk order, as after pages were re-embedded.
          page = (page * 7919 + 13) % 1'000'003;
          left = run_length(rng);
        }
        --left;
        this_page = page;
        break;
      case PageLayout::Interleaved:
        this_page = some_page(rng);
        break;
      case PageLayout::OnePage:
        this_page = 42;
        break;
    }
    index.page_rowids.push_back(this_page);
    index.file_ids.push_back(this_page % 10);  // one file per page, as stored
    index.byte_ranges.emplace_back(0u, 1u);
  }
  return index;
}

// The scan equals the plain reference for every k, on indexes large enough to
// be split over several blocks (and cores), with many equal dot products.
TEST(BestPagesByMeaning, EqualsAPlainScanIncludingTies) {
  using Files = std::vector<std::int64_t>;
  const std::vector<ScanCase> cases = {
      {"empty index", 0, PageLayout::Runs, {}, std::nullopt},
      {"one chunk", 1, PageLayout::Runs, {}, std::nullopt},
      {"full byte range, page runs", 30'000, PageLayout::Runs, {}, std::nullopt},
      {"tiny value set: many ties", 30'000, PageLayout::Runs, {-1, 0, 1}, std::nullopt},
      {"all vectors equal: every dot ties", 20'000, PageLayout::Runs, {3}, std::nullopt},
      {"pages scattered over the index", 30'000, PageLayout::Interleaved, {-1, 0, 1}, std::nullopt},
      {"pages scattered, full range", 20'000, PageLayout::Interleaved, {}, std::nullopt},
      {"one page only", 12'000, PageLayout::OnePage, {0, 1}, std::nullopt},
      {"file filter", 30'000, PageLayout::Runs, {-1, 0, 1}, Files{0, 3, 4, 9}},
      {"file filter, scattered pages", 30'000, PageLayout::Interleaved, {-2, 0, 2}, Files{1, 2, 5}},
      {"filter allowing nothing", 10'000, PageLayout::Runs, {}, Files{}},
      {"filter naming no stored file", 10'000, PageLayout::Runs, {}, Files{77}},
  };
  std::mt19937 rng(20240611);
  for (const ScanCase& c : cases) {
    const ChunkIndex index = random_index(c, rng);
    // The query from the same bytes: small products, hence many equal ones.
    const std::vector<std::int8_t> query = random_bytes(c.values, kChunkDims, rng);
    std::optional<std::unordered_set<std::int64_t>> allowed_set;
    if (c.allowed) allowed_set.emplace(c.allowed->begin(), c.allowed->end());
    const auto* allowed = allowed_set ? &*allowed_set : nullptr;
    const auto every_page = reference_scan(index, query, allowed);
    for (std::size_t k : {0, 1, 5, 20, 1'000'000}) {
      const std::vector<PageCandidate> want(
          every_page.begin(),
          every_page.begin() + static_cast<std::ptrdiff_t>(std::min(k, every_page.size())));
      const auto got = best_pages_by_meaning(index, query, allowed, k);
      ASSERT_EQ(got.size(), want.size()) << c.name << ", k " << k;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].page_rowid, want[i].page_rowid) << c.name << ", k " << k << ", rank " << i;
        EXPECT_EQ(got[i].dot, want[i].dot) << c.name << ", k " << k << ", rank " << i;
        EXPECT_EQ(got[i].chunk, want[i].chunk) << c.name << ", k " << k << ", rank " << i;
      }
      if (k == 0 || c.chunks == 0) {
        EXPECT_TRUE(got.empty()) << c.name << ", k " << k;
      }
    }
  }
}

// Equal products: the page met first comes first, even when its best chunk
// lies after the other page's; of equal chunks the first is the page's.
TEST(BestPagesByMeaning, EqualProductsKeepTheOrderPagesWereFirstMet) {
  ChunkIndex index;
  const auto add = [&index](std::int64_t page, std::int8_t value) {
    index.page_rowids.push_back(page);
    index.file_ids.push_back(1);
    index.byte_ranges.emplace_back(0u, 1u);
    index.vectors.insert(index.vectors.end(), kChunkDims, value);
  };
  add(7, 1);  // chunk 0: page 7 met first, with a low product
  add(5, 2);  // chunk 1: page 5, the best product
  add(7, 2);  // chunk 2: page 7 reaches the best product
  add(7, 2);  // chunk 3: equal to chunk 2, does not replace it
  add(9, 2);  // chunk 4
  const std::vector<std::int8_t> query(kChunkDims, 1);
  const auto got = best_pages_by_meaning(index, query, nullptr, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].page_rowid, 7);
  EXPECT_EQ(got[0].chunk, 2u);
  EXPECT_EQ(got[1].page_rowid, 5);
  EXPECT_EQ(got[2].page_rowid, 9);
  const auto first = best_pages_by_meaning(index, query, nullptr, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].page_rowid, 7);
  // A query of another length finds nothing.
  const std::vector<std::int8_t> short_query(kChunkDims - 1, 1);
  EXPECT_TRUE(best_pages_by_meaning(index, short_query, nullptr, 3).empty());
}

}  // namespace
}  // namespace marl_core::query
