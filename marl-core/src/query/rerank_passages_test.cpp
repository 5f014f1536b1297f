/*
 * Exercises the functions of the passage header on small hand-made inputs. The tests that need
 * pages fill a SmartIndex with add_file, open a reader on it and pass hits that refer to the
 * stored pages by file id and page number. Label lines, query words and score blending are checked
 * on plain values. Expected positions are indices into the hit list given to the call.
 */
#include "query/rerank_passages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "query/smart_test_index.h"

namespace marl_core::query {
namespace {

using ::testing::ElementsAre;
using testing::FileSpec;
using testing::SmartIndex;

// The markers that wrap a highlighted run in a snippet. They let a test build a snippet that shows
// a query word, or one whose markers must be taken out.
const std::string O = std::string(kHighlightOpen);
const std::string C = std::string(kHighlightClose);

// The file name is made from the id, not from the indexed path. A passage for /lib/w.pdf is
// therefore expected to begin with "f<id>.pdf", which shows that the name comes from the hit.
SearchHit hit_of(std::int64_t file_id, std::int32_t page, float score = 0.0f) {
  SearchHit h;
  h.file_id = file_id;
  h.page_num = page;
  h.score = score;
  h.file_name = "f" + std::to_string(file_id) + ".pdf";
  return h;
}

// Exactly n words with single spaces between them and none at the ends, so callers add their own
// joining spaces and can count word positions.
std::string words(std::size_t n, std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out.push_back(' ');
    out.append(word);
  }
  return out;
}

// The length cases sit on both sides of the limit: "Figure " is 7 bytes, so 153 more make 160,
// which is kept, and 154 more make 161, which is dropped.
TEST(CollectLabelLines, CaptionsAndHeadings) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> labels;
  };
  std::string nine;
  // The nine lines all differ, so the ninth is lost to the limit of eight and not to the removal
  // of repeats.
  for (int i = 1; i <= 9; ++i) nine += "Figure " + std::to_string(i) + ": x\n";
  const std::vector<Case> cases = {
      {"asterisks kept in the label",
       "**Figure 3: Output stage\nbody",
       {"**Figure 3: Output stage"}},
      {"hash heading", "# Pinout\ntext", {"# Pinout"}},
      {"upper case label word", "FIGURE 3 curve", {"FIGURE 3 curve"}},
      {"161 bytes never", "Figure " + std::string(154, 'x'), {}},
      {"160 bytes kept", "Figure " + std::string(153, 'x'), {"Figure " + std::string(153, 'x')}},
      {"portuguese and abbreviations",
       "Tabela 2 valores\nSec\xC3\xA7\xC3\xA3o 4 fim\nFig.5 a\nfig 6 b",
       {"Tabela 2 valores", "Sec\xC3\xA7\xC3\xA3o 4 fim", "Fig.5 a", "fig 6 b"}},
      {"words that only begin alike", "Figures show\nTables of\nsectional", {}},
      {"white space collapsed, CR dropped", "  Table   1:  Ratings \r\nrest", {"Table 1: Ratings"}},
      {"repeated caption once", "Figure 1 a\nFigure 1 a\n", {"Figure 1 a"}},
      {"at most eight",
       nine,
       {"Figure 1: x", "Figure 2: x", "Figure 3: x", "Figure 4: x", "Figure 5: x", "Figure 6: x",
        "Figure 7: x", "Figure 8: x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(collect_label_lines(c.text), c.labels) << c.name;
}

// The single characters "a" and "x" are too short and drop out, while "5V" is one run of a digit
// and a letter and becomes "5v".
TEST(RerankQueryWords, LowerCasedRunsOfTwoOrMore) {
  EXPECT_THAT(rerank_query_words("Input VOLTAGE, a 5V x"), ElementsAre("input", "voltage", "5v"));
}

TEST(CollectRerankPassages, PicksHitsFromAtMostMaxFiles) {
  SmartIndex idx;
  std::vector<std::int64_t> ids;
  for (char name : std::string("ABCDEF")) {
    ids.push_back(
        idx.add_file({std::string("/lib/") + name + ".pdf", {"page one words", "page two words"}}));
  }
  auto reader = idx.open_reader();
  const auto A = ids[0], B = ids[1], Cf = ids[2], D = ids[3], E = ids[4], F = ids[5];
  // A, B, Cf, D and E use up the five files by position 5. F at position 6 is then passed over,
  // but position 7 is taken because A is already picked, even though it repeats the page of
  // position 0.
  std::vector<SearchHit> hits = {hit_of(A, 1), hit_of(A, 2), hit_of(B, 1), hit_of(Cf, 1),
                                 hit_of(D, 1), hit_of(E, 1), hit_of(F, 1), hit_of(A, 1)};
  auto r = collect_rerank_passages(reader, "words", hits, 5, 15);
  ASSERT_TRUE(r);
  EXPECT_THAT(r->positions, ElementsAre(0, 1, 2, 3, 4, 5, 7));
  EXPECT_EQ(r->passages.size(), 7u);
  EXPECT_EQ(r->passages[0], "f" + std::to_string(A) + ".pdf\npage one words");

  // One picked hit, or all but one passed over: nothing.
  auto one = collect_rerank_passages(reader, "words", {hit_of(A, 1)}, 5, 15);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->positions.empty());
  EXPECT_TRUE(one->passages.empty());
  // With one file allowed, B is passed over and a single hit remains, which is below the two
  // needed.
  auto passed = collect_rerank_passages(reader, "words", {hit_of(A, 1), hit_of(B, 1)}, 1, 15);
  ASSERT_TRUE(passed);
  EXPECT_TRUE(passed->positions.empty());
  // The hit limit.
  auto capped = collect_rerank_passages(reader, "words", hits, 5, 3);
  ASSERT_TRUE(capped);
  EXPECT_THAT(capped->positions, ElementsAre(0, 1, 2));
}

TEST(CollectRerankPassages, WindowLabelsAndFallbacks) {
  // The word "voltage" is word 130, inside the stretch 128..159 that both windows share, so their
  // counts are equal.
  SmartIndex idx;
  // Window 0 covers words 0..159, window 1 words 128..287 (shares 32 words).
  const std::string early = words(130, "alpha") + " voltage " + words(169, "beta");
  // The two query words first occur at words 200 to 202, beyond window 0. Window 1 starts at word
  // 128 and so opens with 72 times "gamma".
  const std::string later =
      words(200, "gamma") + " voltage voltage regulator " + words(60, "delta");
  const std::string tie = "voltage " + words(300, "eps");  // word 0 only in window 0
  // The first two lines are labels and the third is not. The labels appear twice in the expected
  // passage: on lines of their own, then again in the body, where line breaks have become spaces.
  const std::string labels = "# Pinout\n**Figure 3: Output stage\nTwo words";
  const auto f = idx.add_file({"/lib/w.pdf", {early, later, tie, labels, "short page"}});
  auto reader = idx.open_reader();
  // The file has five pages, so the last hit, for page 9, finds no text and has to fall back on
  // its snippet.
  std::vector<SearchHit> hits = {hit_of(f, 1), hit_of(f, 2), hit_of(f, 3),
                                 hit_of(f, 4), hit_of(f, 5), hit_of(f, 9)};
  hits[5].snippet = "The " + O + "snippet" + C + " stands in";
  auto r = collect_rerank_passages(reader, "Volt regulator", hits, 5, 15);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->passages.size(), 6u);
  const std::string name = "f" + std::to_string(f) + ".pdf\n";
  // Page 1: both windows hold "volt" once (inside voltage): the earlier wins.
  EXPECT_TRUE(r->passages[0].starts_with(name + "alpha alpha")) << r->passages[0].substr(0, 60);
  // Page 2: the second window holds both words.
  EXPECT_NE(r->passages[1].find("voltage voltage regulator"), std::string::npos);
  EXPECT_TRUE(r->passages[1].starts_with(name + "gamma")) << r->passages[1].substr(0, 60);
  EXPECT_EQ(r->passages[1].substr(name.size()).find("gamma gamma"), 0u);
  // Page 3: first window has the word, second none.
  EXPECT_TRUE(r->passages[2].starts_with(name + "voltage eps"));
  // Page 4: labels before the body.
  EXPECT_EQ(r->passages[3], name + "# Pinout\n**Figure 3: Output stage\n" +
                                "# Pinout **Figure 3: Output stage Two words");
  // Page 5: two words, no window: the whole page.
  EXPECT_EQ(r->passages[4], name + "short page");
  // No such page: the snippet without its markers.
  EXPECT_EQ(r->passages[5], name + "The snippet stands in");
}

TEST(ApplyRerankOrder, BlendsAndReordersAmongPickedPositions) {
  // Six hits with equal scores whose page number is their starting position, so the list of pages
  // read back later shows directly how the hits moved.
  auto base = [] {
    std::vector<SearchHit> hits;
    for (int i = 0; i < 6; ++i) hits.push_back(hit_of(1, i, 0.1f));
    return hits;
  };
  auto pages = [](const std::vector<SearchHit>& hits) {
    std::vector<std::int32_t> out;
    for (const auto& h : hits) out.push_back(h.page_num);
    return out;
  };
  {
    auto hits = base();
    // The blended scores are 0.103, 0.106 and 0.127 for positions 0, 2 and 5. Sorted downwards,
    // the hits 5, 2, 0 fill the slots 0, 2, 5, and the hits between them stay where they are.
    apply_rerank_order(hits, {0, 2, 5}, {1.0f, 2.0f, 9.0f}, 0.003f, false);
    EXPECT_THAT(pages(hits), ElementsAre(5, 1, 2, 3, 4, 0));
    // The blended score travels with its hit: slot 0 now holds the hit from position 5, at 0.127.
    EXPECT_FLOAT_EQ(hits[0].score, 0.1f + 0.003f * 9.0f);
  }
  {
    // Literal first: a literal hit at 0.4 stays before a non-literal one at 0.9.
    auto hits = base();
    hits[0].literal = true;
    hits[0].score = 0.4f;
    hits[1].score = 0.9f;
    // Reranker scores of zero leave 0.4 and 0.9 as they are, so only the literal flag decides
    // here. The second call gets the same list without literal first, and 0.9 moves ahead.
    apply_rerank_order(hits, {0, 1}, {0.0f, 0.0f}, 0.003f, true);
    EXPECT_THAT(pages(hits), ElementsAre(0, 1, 2, 3, 4, 5));
    apply_rerank_order(hits, {0, 1}, {0.0f, 0.0f}, 0.003f, false);
    EXPECT_THAT(pages(hits), ElementsAre(1, 0, 2, 3, 4, 5));
  }
  {
    // Mismatched or short lists change nothing; equal scores keep their order.
    auto hits = base();
    // Three positions against two scores, then a matching pair of lists with one entry each. Had
    // the first call been applied, the score of hit 0 would be 0.115 and not 0.1.
    apply_rerank_order(hits, {0, 1, 2}, {5.0f, 6.0f}, 0.003f, false);
    apply_rerank_order(hits, {0}, {5.0f}, 0.003f, false);
    EXPECT_THAT(pages(hits), ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_FLOAT_EQ(hits[0].score, 0.1f);
    // Both hits rise to 0.103, and the one from position 1 must stay before the one from position
    // 3.
    apply_rerank_order(hits, {1, 3}, {1.0f, 1.0f}, 0.003f, false);
    EXPECT_THAT(pages(hits), ElementsAre(0, 1, 2, 3, 4, 5));
  }
}

TEST(ReadLandingPageText, SentencesOfMeaningHitsWithoutHighlights) {
  SmartIndex idx;
  // Of the four sentences, "Intro" has one word and "Short one" has two, so only the two with six
  // words reach the minimum of four.
  const std::string body =
      "Intro. The regulator keeps its output steady. Short one. "
      "Load steps recover within microseconds here!";
  const auto f = idx.add_file({"/lib/l.pdf", {body, "Tiny. Bits. Only", body}});
  auto reader = idx.open_reader();
  const auto whole = std::make_pair(0u, static_cast<std::uint32_t>(body.size()));
  std::vector<SearchHit> hits;
  hits.push_back(hit_of(f, 1));  // 0: keyword hit, no chunk range
  hits.push_back(hit_of(f, 1));  // 1: meaning hit, shows a query word
  hits[1].chunk_range = whole;
  hits[1].snippet = O + "regulator" + C;
  hits.push_back(hit_of(f, 2));  // 2: only short sentences
  // The range 0 to 16 is the whole page text, so this hit is left out for its short sentences and
  // not for a bad range.
  hits[2].chunk_range = std::make_pair(0u, 16u);
  hits.push_back(hit_of(f, 3));  // 3: lands
  hits[3].chunk_range = whole;
  hits.push_back(hit_of(f, 3));  // 4: range past the body
  // A range that ends past the body makes the hit drop out; it is not cut down to the text that
  // exists.
  hits[4].chunk_range = std::make_pair(0u, 100000u);
  hits.push_back(hit_of(f, 8));  // 5: no page
  hits[5].chunk_range = std::make_pair(0u, 3u);
  // A missing page or an unusable range is no error: the call succeeds and leaves those hits out.
  auto r = read_landing_page_text(reader, hits);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].position, 3u);
  // The sentences come back without their closing "." or "!".
  EXPECT_THAT((*r)[0].sentences, ElementsAre("The regulator keeps its output steady",
                                             "Load steps recover within microseconds here"));
}

TEST(ReadLandingPageText, AtMostFiveHitsAndTwelveSentences) {
  SmartIndex idx;
  std::string body;
  // Each sentence has five words and so passes the minimum of four, which leaves the limit of
  // twelve to cut the fifteen down.
  for (int i = 0; i < 15; ++i) body += "Sentence number " + std::to_string(i) + " has words. ";
  const auto f = idx.add_file({"/lib/m.pdf", {body}});
  auto reader = idx.open_reader();
  std::vector<SearchHit> hits;
  for (int i = 0; i < 7; ++i) {
    hits.push_back(hit_of(f, 1));
    // The snippet stays empty and so shows no query word, which makes all seven hits qualify. They
    // share one page and chunk, yet five entries are expected: repeats are not merged.
    hits.back().chunk_range = std::make_pair(0u, static_cast<std::uint32_t>(body.size()));
  }
  auto r = read_landing_page_text(reader, hits);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 5u);
  EXPECT_EQ((*r)[4].position, 4u);
  EXPECT_EQ((*r)[0].sentences.size(), 12u);
  EXPECT_EQ((*r)[0].sentences[11], "Sentence number 11 has words");
}

}  // namespace
}  // namespace marl_core::query
