/*
 * Checks completion end to end against a small index built by the fixture, then the helper
 * functions alone with hand-made candidates. The indexed pages are arranged so that density,
 * neighbouring words, stop words and accents each decide at least one case.
 */
#include "query/completions.h"

#include <gtest/gtest.h>

#include "testing/search_fixture.h"

namespace marl_core::query {
namespace {

std::vector<std::string> repeat(const std::string& text, int n) { return std::vector<std::string>(n, text); }

class CompletionIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    // mosfet on 4 pages, 5 times each; mosfets on 3 pages, once each.
    fx_.add("a.pdf", repeat("mosfet mosfet mosfet mosfet mosfet gate", 4));
    fx_.add("b.pdf", repeat("mosfets drain there", 3));
    fx_.add("c.pdf", {"gate mosaic", "gate mosaic", "theory theory zebra9", "caf\xC3\xA9s cafes"});
    // Opened after the pages are added, so the cases read a finished index.
    conn_ = fx_.reader();
  }
  // Declared before the connection, so it is destroyed after it.
  marl_testing::SearchFixture fx_;
  db::Connection conn_;
};

TEST_F(CompletionIndex, Cases) {
  struct Case {
    std::string text;
    std::optional<std::string> completion;
  };
  // For "gate mos", mosaic shares both its pages with gate and follows it directly on both: 4 / 2
  // + 3 * 2 = 8. mosfet shares all 4 pages but never follows gate: 16 / 4 = 4. For "zeb", zebra9
  // scores 0 and still wins as the only candidate.
  const Case cases[] = {
      {"", std::nullopt},
      {"mosf ", std::nullopt},
      {"mos-f", std::nullopt},
      {"m", std::nullopt},
      {"mosf", "et"},          // density: mosfet beats mosfets
      {"MOSF", "ET"},
      {"MosF", "et"},
      {"mosfe", "ts"},         // mosfet is only one letter longer
      {"the", "ory"},          // "there" is a stop word
      {"gate mos", "aic"},      // found beside gate, directly after it
      {"drain mos", "fets"},
      {"zeb", "ra9"},           // a digit is allowed
      {"caf", "es"},            // the accented form is dropped
  };
  for (const auto& c : cases) {
    auto r = suggest_completions(conn_, c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message;
    EXPECT_EQ(*r, c.completion) << c.text;
  }
}

TEST(Completions, PickFilterAndCase) {
  const std::vector<CompletionCandidate> c = {{"mosfet", 120, 900}, {"mosfets", 80, 200}};
  EXPECT_EQ(pick_completion_term(c)->term, "mosfet");
  // Both score 10 * ln 2, so the order of the list decides.
  const std::vector<CompletionCandidate> tie = {{"aaa", 10, 20}, {"bbb", 10, 20}};
  EXPECT_EQ(pick_completion_term(tie)->term, "aaa");
  EXPECT_FALSE(pick_completion_term({}));

  const std::vector<CompletionCandidate> mixed = {
      {"the", 5, 5}, {"there", 9, 9}, {"theory", 4, 4}, {"them", 0, 0}, {"thermal", 3, 3}, {"th\xC3\xA9", 3, 3}};
  // "the" survives as the typed word although it is a stop word; there is a stop word, them has no
  // pages, thermal was typed before and the last term is not ASCII.
  const auto kept = filter_completion_candidates(mixed, "the", {{"thermal"}});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].term, "the");
  EXPECT_EQ(kept[1].term, "theory");

  EXPECT_EQ(restore_completion_case("mosfet", "mosf", "MOSF"), "ET");
  EXPECT_EQ(restore_completion_case("mosfet", "mosf", "Mosf"), "et");
  EXPECT_EQ(restore_completion_case("x9abc", "x9", "X9"), "ABC");
  EXPECT_EQ(format_completion_terms({{"wi", "fi"}, {"gate"}}), (std::vector<std::string>{"\"wi fi\"", "\"gate\""}));
  EXPECT_TRUE(is_completion_stop_word("there"));
  EXPECT_FALSE(is_completion_stop_word("theory"));
}

}  // namespace
}  // namespace marl_core::query
