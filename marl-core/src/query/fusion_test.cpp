/*
 * Checks the fusion steps one by one on small hand-made hits, mostly with tables of cases run
 * through a loop. hit_of and section_hit build hits with just the fields a step reads, and keys_of
 * reduces a result to its pages so that order can be compared. The loops add the case name or its
 * inputs to a failed check, so one test can report several broken cases.
 */
#include "query/fusion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace marl_core::query {
namespace {

using ::testing::ElementsAre;

// Sets only identity and score; each test fills in the further fields that its step reads.
SearchHit hit_of(std::int64_t file_id, std::int32_t page, float score = 0.0f) {
  SearchHit h;
  h.file_id = file_id;
  h.page_num = page;
  h.score = score;
  return h;
}

// Keeps the order of the hits, so one comparison covers both which pages came back and where they
// stand.
std::vector<std::pair<std::int64_t, std::int32_t>> keys_of(const std::vector<SearchHit>& hits) {
  std::vector<std::pair<std::int64_t, std::int32_t>> out;
  for (const auto& h : hits) out.emplace_back(h.file_id, h.page_num);
  return out;
}

// The cases sit on both sides of the cut: rank 49 still scores 1/110, while rank 50 scores exactly
// nothing whatever the weight.
TEST(FusionContribution, ReciprocalRankWithCutOff) {
  const std::vector<std::tuple<std::size_t, float, float>> cases = {
      {0, 1.0f, 1.0f / 61.0f}, {49, 1.0f, 1.0f / 110.0f}, {50, 1.0f, 0.0f},
      {0, 0.3f, 0.3f / 61.0f}, {9, 1.0f, 1.0f / 70.0f},   {200, 0.3f, 0.0f}};
  for (const auto& [rank, weight, want] : cases) {
    EXPECT_FLOAT_EQ(fusion_contribution(rank, weight), want) << rank << " " << weight;
  }
  // Written as decimals, these two values do not repeat the 1/(rank + 61) form used in the table
  // above.
  EXPECT_NEAR(fusion_contribution(0, 1.0f), 0.016393f, 1e-6f);
  EXPECT_NEAR(fusion_contribution(49, 1.0f), 0.009091f, 1e-6f);
}

// Page (1, 1) leads three of the lists, so one fused hit shows the summing, which list's snippet
// survives and how a chunk range is filled in.
TEST(FuseRankedLists, SumsContributionsAndKeepsFirstListsFields) {
  std::vector<SearchHit> all = {hit_of(1, 1), hit_of(1, 2)};
  all[0].snippet = "from all words";
  std::vector<SearchHit> any = {hit_of(1, 1), hit_of(2, 5)};
  any[0].snippet = "from any word";
  std::vector<SearchHit> meaning = {hit_of(1, 1), hit_of(3, 3)};
  // Only the last list has a chunk range for this page, so finding it in the result proves that a
  // later list can supply it.
  meaning[0].chunk_range = std::make_pair(4u, 9u);
  const std::vector<SearchHit> empty;
  // The empty lists in the middle must add no hits and must not disturb the order of first
  // meeting.
  const RankedList lists[] = {
      {&all, 1.0f}, {&any, 1.0f}, {&empty, 1.0f}, {&empty, 1.0f}, {&meaning, 0.3f}};
  const auto fused = fuse_ranked_lists(lists);
  EXPECT_THAT(keys_of(fused), ElementsAre(std::make_pair(1, 1), std::make_pair(1, 2),
                                          std::make_pair(2, 5), std::make_pair(3, 3)));
  // Rank 0 of lists 1, 2 and 5 (weight 0.3).
  EXPECT_FLOAT_EQ(fused[0].score, 1.0f / 61.0f + 1.0f / 61.0f + 0.3f / 61.0f);
  EXPECT_EQ(fused[0].snippet, "from all words");
  EXPECT_EQ(fused[0].chunk_range, std::make_pair(4u, 9u));
  EXPECT_FLOAT_EQ(fused[1].score, 1.0f / 62.0f);
  // Page (3, 3) is second in the list of weight 0.3 and appears in no other, so its score is
  // 0.3/62.
  EXPECT_FLOAT_EQ(fused[3].score, 0.3f / 62.0f);
}

TEST(FuseRankedLists, RankFiftyAndLaterScoreNothingButTakePart) {
  std::vector<SearchHit> list;
  // 52 hits give ranks 0 to 51, so the last two lie past the scored ranks yet must remain in the
  // result.
  for (int i = 0; i < 52; ++i) list.push_back(hit_of(1, i + 1));
  const RankedList lists[] = {{&list, 1.0f}};
  const auto fused = fuse_ranked_lists(lists);
  ASSERT_EQ(fused.size(), 52u);
  EXPECT_EQ(fused[50].score, 0.0f);
  EXPECT_EQ(fused[51].score, 0.0f);
}

TEST(KeepFusedHit, ThresholdOrAlwaysKeepSets) {
  const FusionKeySet first = {{1, 1}};
  const FusionKeySet second = {{2, 2}};
  // The threshold is inclusive, and a score of 0 survives when either set holds the page. The last
  // case shares its file with a kept page but not its number, so it is cut.
  const std::vector<std::tuple<SearchHit, float, bool>> cases = {
      {hit_of(9, 9, 0.5f), 0.5f, true},  // equal to the threshold
      {hit_of(9, 9, 0.49f), 0.5f, false},
      {hit_of(1, 1, 0.0f), 0.5f, true},  // all-words or expansion page
      {hit_of(2, 2, 0.0f), 0.5f, true},  // among the first ten meaning hits
      {hit_of(2, 3, 0.0f), 0.5f, false},
  };
  for (const auto& [hit, threshold, keep] : cases) {
    EXPECT_EQ(keep_fused_hit(hit, threshold, first, second), keep)
        << hit.file_id << "/" << hit.page_num;
  }
}

TEST(SemanticModelWeight, MultilingualCountsLess) {
  EXPECT_FLOAT_EQ(semantic_model_weight("granite-97m-multilingual-r2-q8"), 0.3f);
  EXPECT_FLOAT_EQ(semantic_model_weight("mdbr-leaf-ir-q8"), 1.0f);
  // An empty model name is not the multilingual one, so it gets full weight.
  EXPECT_FLOAT_EQ(semantic_model_weight(""), 1.0f);
}

// One row of the flag table: which key sets hold the page, what the hit looks like beforehand and
// the two flags expected afterwards.
struct FlagCase {
  std::string name;
  bool meaning_ran;
  bool in_literal, in_meaning, in_relation;
  std::optional<std::string> rarest;
  std::vector<std::string> missing;
  bool weak_before;
  bool want_literal, want_weak;
};

TEST(SetFusionFlags, LiteralAndWeakRules) {
  // In every case but the first, weak_before is the opposite of want_weak, so the test fails if
  // the flag is not written. The first case starts and ends weak, although its page is literal,
  // which shows that the literal rule leaves weak alone.
  const std::vector<FlagCase> cases = {
      {"literal page keeps its weak flag",
       false,
       true,
       false,
       false,
       "zener",
       {"zener"},
       true,
       true,
       true},
      {"meaning run: any-word only page is weak",
       true,
       false,
       false,
       false,
       "zener",
       {},
       false,
       false,
       true},
      {"meaning run: found by meaning",
       true,
       false,
       true,
       false,
       std::nullopt,
       {},
       true,
       false,
       false},
      {"meaning run: found by relation",
       true,
       false,
       false,
       true,
       std::nullopt,
       {},
       true,
       false,
       false},
      {"no meaning: relation clears weak",
       false,
       false,
       false,
       true,
       "zener",
       {"zener"},
       true,
       false,
       false},
      {"no meaning: no rarest term",
       false,
       false,
       false,
       false,
       std::nullopt,
       {},
       false,
       false,
       true},
      {"no meaning: lacks the rarest word",
       false,
       false,
       false,
       false,
       "zener",
       {"zener"},
       false,
       false,
       true},
      {"no meaning: has the rarest word",
       false,
       false,
       false,
       false,
       "zener",
       {"diode"},
       true,
       false,
       false},
  };
  for (const auto& c : cases) {
    std::vector<SearchHit> hits = {hit_of(1, 1)};
    hits[0].weak = c.weak_before;
    hits[0].missing_terms = c.missing;
    // The hit's page is in yes and not in no, so each pointer below says whether that list found
    // the page.
    const FusionKeySet yes = {{1, 1}};
    const FusionKeySet no;
    FlagInputs in;
    in.literal_keys = c.in_literal ? &yes : &no;
    in.meaning_keys = c.in_meaning ? &yes : &no;
    in.relation_keys = c.in_relation ? &yes : &no;
    in.meaning_ran = c.meaning_ran;
    in.rarest_term = c.rarest;
    set_fusion_flags(hits, in);
    EXPECT_EQ(hits[0].literal, c.want_literal) << c.name;
    EXPECT_EQ(hits[0].weak, c.want_weak) << c.name;
  }
}

// All these hits share file 1 and a heading section, so by default only the distance between pages
// decides whether they merge.
SearchHit section_hit(std::int32_t page, std::string section = "Loop compensation") {
  SearchHit h = hit_of(1, page);
  h.section = std::move(section);
  h.section_is_heading = true;
  return h;
}

TEST(OrderAndMergeHits, MergesAdjacentPagesUnderOneHeading) {
  struct Case {
    std::string name;
    std::vector<std::int32_t> pages;
    std::vector<std::pair<std::int32_t, std::optional<std::pair<std::uint32_t, std::uint32_t>>>>
        want;
  };
  using R = std::pair<std::uint32_t, std::uint32_t>;
  // In "5 4 6" the card keeps page 5, its first hit, while the range grows down to 4 and then up
  // to 6. In "4 6 5" page 6 already has its own card when 5 joins 4, so it stays apart. "4 4"
  // shows that a repeated page merges into a range of one page.
  const std::vector<Case> cases = {
      {"4 5 6", {4, 5, 6}, {{4, R{4, 6}}}},
      {"5 4 6", {5, 4, 6}, {{5, R{4, 6}}}},
      {"4 6 5", {4, 6, 5}, {{4, R{4, 5}}, {6, std::nullopt}}},
      {"4 6", {4, 6}, {{4, std::nullopt}, {6, std::nullopt}}},
      {"4 4", {4, 4}, {{4, R{4, 4}}}},
  };
  for (const auto& c : cases) {
    std::vector<SearchHit> hits;
    for (auto p : c.pages) hits.push_back(section_hit(p));
    order_and_merge_hits(hits, true);
    ASSERT_EQ(hits.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].page_num, c.want[i].first) << c.name;
      EXPECT_EQ(hits[i].page_range, c.want[i].second) << c.name;
    }
  }
}

TEST(OrderAndMergeHits, NoMergeAcrossSectionsWeakOrNonHeadings) {
  // Each neighbour of a page breaks one merge condition. Page 5 has another section, page 7 is not
  // under a heading, and the second page 5 touches both 4 and 6 but is weak. Pages 4 and 6 are two
  // apart, so they do not merge either.
  std::vector<SearchHit> hits = {section_hit(4), section_hit(5, "Other"), section_hit(6)};
  hits.push_back(section_hit(7));
  hits.back().section_is_heading = false;
  hits.push_back(section_hit(5));
  hits.back().weak = true;
  order_and_merge_hits(hits, false);
  EXPECT_THAT(keys_of(hits),
              ElementsAre(std::make_pair(1, 4), std::make_pair(1, 5), std::make_pair(1, 6),
                          std::make_pair(1, 7), std::make_pair(1, 5)));
}

TEST(OrderAndMergeHits, MergedCardMissesOnlyWordsNoPageOfItsRangeHolds) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::int32_t, std::vector<std::string>>> pages;
    std::vector<std::string> want;
  };
  // Merging intersects the missing words and keeps the order of the first card. In the three-page
  // case, page 6 lacks the same words in another order and changes nothing, then page 4 removes
  // "b" and leaves "a", "c".
  const std::vector<Case> cases = {
      {"second page holds the first page's missing word", {{5, {"x"}}, {6, {}}}, {}},
      {"both pages miss it", {{5, {"x", "y"}}, {6, {"y"}}}, {"y"}},
      {"each page misses another word", {{5, {"x"}}, {6, {"y"}}}, {}},
      {"query order kept over three pages",
       {{5, {"a", "b", "c"}}, {6, {"c", "a", "b"}}, {4, {"a", "c"}}},
       {"a", "c"}},
      {"first page holds all", {{5, {}}, {6, {"x"}}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<SearchHit> hits;
    for (const auto& [page, missing] : c.pages) {
      hits.push_back(section_hit(page));
      hits.back().missing_terms = missing;
    }
    order_and_merge_hits(hits, false);
    // A single card must remain, otherwise the check on hits[0] would not speak for the whole
    // range.
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].missing_terms, c.want) << c.name;
  }
}

TEST(OrderAndMergeHits, SortKeys) {
  struct Case {
    std::string name;
    bool short_query;
    std::vector<SearchHit> in;
    std::vector<std::int32_t> pages;
  };
  // The page number doubles as the file id, so no two hits share a file and merging cannot alter
  // the order under test.
  auto make = [](std::int32_t page, bool weak, bool literal, cards::PageKind kind) {
    SearchHit h = hit_of(static_cast<std::int64_t>(page), page);
    h.weak = weak;
    h.literal = literal;
    h.kind = kind;
    return h;
  };
  using K = cards::PageKind;
  // In the "weak last" case the weak hit is also literal, which shows that weak outranks literal
  // even for a short query. In the last case the two late kinds stay as 1, 2 between themselves,
  // because they tie.
  const std::vector<Case> cases = {
      {"short: literal before higher-scored non-literal",
       true,
       {make(1, false, false, K::Text), make(2, false, true, K::Text)},
       {2, 1}},
      {"long: score order stands",
       false,
       {make(1, false, false, K::Text), make(2, false, true, K::Text)},
       {1, 2}},
      {"weak last", true, {make(1, true, true, K::Text), make(2, false, false, K::Text)}, {2, 1}},
      {"contents and references last",
       false,
       {make(1, false, false, K::Contents), make(2, false, false, K::References),
        make(3, false, false, K::Table)},
       {3, 1, 2}},
  };
  // Each case is copied because order_and_merge_hits rewrites the vector in place.
  for (auto c : cases) {
    order_and_merge_hits(c.in, c.short_query);
    std::vector<std::int32_t> got;
    for (const auto& h : c.in) got.push_back(h.page_num);
    EXPECT_EQ(got, c.pages) << c.name;
  }
}

TEST(TermsMissingFromAllHits, KeepsWordsEveryHitLacks) {
  auto with_missing = [](std::vector<std::string> m) {
    SearchHit h;
    h.missing_terms = std::move(m);
    return h;
  };
  // "diode" is missing from only one of the two hits in the first check, so it is not reported.
  const std::vector<std::string> words = {"zener", "diode"};
  EXPECT_THAT(terms_missing_from_all_hits(
                  words, {with_missing({"zener"}), with_missing({"zener", "diode"})}),
              ElementsAre("zener"));
  // With no hits, no hit holds any of the words, so all of them come back in query order.
  EXPECT_THAT(terms_missing_from_all_hits(words, {}), ElementsAre("zener", "diode"));
  EXPECT_THAT(terms_missing_from_all_hits(words, {with_missing({"zener"}), with_missing({})}),
              ElementsAre());
}

TEST(CloneRequestWithMode, ReplacesOnlyModeAndExpansions) {
  // Several unrelated fields get values of their own, so a clone that dropped one of them would be
  // noticed.
  SearchRequest r;
  r.query = "esr cap";
  r.limit = 7;
  r.dismissed_keys = {"near"};
  r.case_sensitive = true;
  r.filters.size_min = 5;
  AcronymExpansion e;
  e.first_term = 0;
  const auto copy = clone_request_with_mode(r, {e}, MatchMode::AnyWord);
  EXPECT_EQ(copy.mode, MatchMode::AnyWord);
  EXPECT_EQ(copy.expansions.size(), 1u);
  EXPECT_EQ(copy.query, "esr cap");
  EXPECT_EQ(copy.limit, 7u);
  EXPECT_EQ(copy.dismissed_keys, r.dismissed_keys);
  EXPECT_TRUE(copy.case_sensitive);
  EXPECT_EQ(copy.filters.size_min, 5);
}

TEST(IsShortQuery, FewerThanFourGroups) {
  // Three plain words are short and four are not. The last query also has four words, but the
  // quoted ones do not each count as a group, so it stays short.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"zener", true},
      {"zener diode test", true},
      {"zener diode test circuit", false},
      {"\"buck converter design\" loop", true}};
  for (const auto& [q, want] : cases) EXPECT_EQ(is_short_query(q), want) << q;
}

TEST(ContainsString, ByteForByte) {
  EXPECT_TRUE(contains_string({"a", "Zener"}, "Zener"));
  // The comparison does not fold case, so callers must pass words spelled exactly as in the list.
  EXPECT_FALSE(contains_string({"a", "Zener"}, "zener"));
}

}  // namespace
}  // namespace marl_core::query
