// The rules of the two stages after a search by meaning: when reranking may
// load its model, and which window of a page lands as a meaning hit's
// snippet, from the worker's reply to one request for all windows.

#include "controller/search/search_meaning.h"

#include <gtest/gtest.h>

namespace marlpdf::controller {
namespace {

namespace embed = marl_core::embed;
namespace query = marl_core::query;
namespace worker = marl_core::worker;
using marl_core::mem::MemoryStatus;

// Sizes below are written in bytes as multiples of this; the ull suffix makes the whole product 64
// bits wide.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(Reranking, MemoryDecidesWhichProfilesRerank) {
  struct Case {
    const char* name;
    std::optional<MemoryStatus> memory;
    bool english, multilingual;
  };
  // Each MemoryStatus gives the total first and the free amount second. With no reading at all,
  // English still reranks and Multilingual does not, so an unknown amount is not treated like a
  // low one for both profiles.
  const Case cases[] = {
      {"1 GiB free of 8 GiB", MemoryStatus{8 * kGiB, 1 * kGiB}, false, false},
      {"3 GiB free of 16 GiB", MemoryStatus{16 * kGiB, 3 * kGiB}, true, true},
      {"unknown", std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reranking_fits_memory(embed::EmbeddingProfile::English, c.memory), c.english)
        << c.name;
    EXPECT_EQ(reranking_fits_memory(embed::EmbeddingProfile::Multilingual, c.memory),
              c.multilingual)
        << c.name;
  }
  const RerankLimits english = rerank_limits(embed::EmbeddingProfile::English);
  EXPECT_EQ(english.files, 5u);
  EXPECT_EQ(english.hits, 15u);
  const RerankLimits multilingual = rerank_limits(embed::EmbeddingProfile::Multilingual);
  EXPECT_EQ(multilingual.files, 3u);
  EXPECT_EQ(multilingual.hits, 8u);
}

// Builds a worker reply that succeeded, with one vector for each window, in the order the windows
// were sent.
worker::WorkerResult<worker::WorkerResponse> embedded(std::vector<std::vector<float>> vectors) {
  return worker::WorkerResponse(worker::response::Embedded{std::move(vectors)});
}

TEST(SnippetLanding, TheWindowClosestToTheQueryLands) {
  const std::vector<float> q = {1, 0};
  // The vectors come back as one flat list: 0 and 1 belong to hit 0, 2 to hit 2, and 3 and 4 to
  // hit 3. Hit 1 has no windows, so a landed snippet must carry the hit's index, not its position
  // in this list.
  const std::vector<query::LandingCandidates> items = {
      {0, {"first window", "second window"}},
      {2, {"only window"}},
      {3, {"tie one", "tie two"}},
  };
  struct Case {
    const char* name;
    std::vector<std::vector<float>> vectors;
    std::vector<LandedSnippet> landed;
  };
  // With q = {1, 0} the product is a vector's first number: 0.9 beats 0.2, so "second window"
  // lands. In the last pair {0.5, 0} and {0.5, 9} tie at 0.5 and the later one lands; if lengths
  // were normalized, the 9 would make it lose.
  const Case cases[] = {
      {"the higher product wins",
       {{0.2f, 1}, {0.9f, 0}, {0.1f, 0}, {0.5f, 0}, {0.4f, 0}},
       {{0, "second window"}, {2, "only window"}, {3, "tie one"}}},
      {"equal products: the later window",
       {{0.9f, 0}, {0.2f, 0}, {0.1f, 0}, {0.5f, 0}, {0.5f, 9}},
       {{0, "first window"}, {2, "only window"}, {3, "tie two"}}},
  };
  for (const auto& c : cases) {
    auto landed = landed_snippets_of(items, embedded(c.vectors), q);
    ASSERT_TRUE(landed) << c.name << ": " << landed.error();
    EXPECT_EQ(*landed, c.landed) << c.name;
  }

  // Three vectors for four windows.
  const std::vector<query::LandingCandidates> four = {{0, {"a", "b"}}, {1, {"c", "d"}}};
  // The first item has both its vectors, yet the whole reply is refused: with a wrong count, no
  // vector can be matched to its window for certain.
  auto short_reply = landed_snippets_of(four, embedded({{1, 0}, {1, 0}, {1, 0}}), q);
  ASSERT_FALSE(short_reply);
  EXPECT_EQ(short_reply.error(), "unexpected embedding count");
  // The worker's own error arrives inside a reply that was delivered, and its message is passed on
  // unchanged.
  auto failed = landed_snippets_of(
      four, worker::WorkerResponse(worker::response::Error{"model missing", false, false}), q);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "model missing");
}

TEST(SnippetLanding, LandedWindowsReplaceOnlyPlainSnippetsOfListedHits) {
  std::vector<query::SearchHit> hits(2);
  hits[0].snippet = "a \xEE\x80\x80pump\xEE\x80\x81 curve";
  hits[1].snippet = "unrelated words";
  // Index 7 is beyond the two hits and must be skipped, not written.
  apply_landed_snippets(hits, {{0, "landed zero"}, {1, "landed one"}, {7, "past the list"}});
  EXPECT_EQ(hits[0].snippet, "a \xEE\x80\x80pump\xEE\x80\x81 curve") << "a highlight is kept";
  EXPECT_EQ(hits[1].snippet, "landed one");
}

}  // namespace
}  // namespace marlpdf::controller
