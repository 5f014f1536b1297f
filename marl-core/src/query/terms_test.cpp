/*
 * Checks locate_query_terms against a table of texts and patterns, then checks the folding of
 * words on its own. The pattern helper builds the patterns, and one loop compares the per-word
 * results of a case with the expected vectors. Those vectors hold one entry per word of the text,
 * so a change in how words are cut shows up as a length mismatch too.
 */
#include "query/terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::query {
namespace {

// Gives every position a single alternative; `prefix_last` lets just the final one match as a
// prefix.
QueryTermPattern pattern(std::vector<std::string> tokens, bool prefix_last, bool exact,
                         bool in_sequence = true, bool joined = false) {
  QueryTermPattern p;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    p.tokens.push_back({TermAlternative{tokens[i], prefix_last && i + 1 == tokens.size()}});
  }
  // The test avoids calling front() on an empty vector.
  p.text = tokens.empty() ? "" : tokens.front();
  p.exact = exact;
  p.in_sequence = in_sequence;
  p.joined = joined;
  return p;
}

struct Case {
  std::string name;
  std::string text;
  std::vector<QueryTermPattern> patterns;
  std::vector<bool> hit;
  std::vector<bool> joined;
  // The number of the last pattern that matched the word, or nullopt for a word without a hit.
  std::vector<std::optional<std::size_t>> pattern_of;
};

TEST(LocateQueryTerms, MarksMatchingWords) {
  using O = std::optional<std::size_t>;
  // In the ideograph cases "3.5" is cut at the dot into two words, so the ideographs are words 2
  // to 4. The lone ideograph at the end is word 5 and no hit, because the pattern needs all three
  // in a row. In the overwrite case pattern 0 marks "noise" first, then pattern 1 covers both
  // words, hence 1 twice.
  const std::vector<Case> cases = {
      {"empty text", "", {pattern({"a"}, false, false)}, {}, {}, {}},
      {"folded equality",
       "Caf\u00C9 au lait",
       {pattern({"cafe"}, false, false)},
       {true, false, false},
       {false, false, false},
       {O(0), O(), O()}},
      {"prefix on the last position",
       "transistors and trans",
       {pattern({"transistor"}, true, false)},
       {true, false, false},
       {false, false, false},
       {O(0), O(), O()}},
      {"exact sequence joins its words",
       "low noise amplifier, low noise",
       {pattern({"low", "noise"}, false, true)},
       {true, true, false, true, true},
       {true, false, false, true, false},
       {O(0), O(0), O(), O(0), O(0)}},
      {"plain sequence is not joined",
       "Wi-Fi module",
       {pattern({"wi", "fi"}, false, false)},
       {true, true, false},
       {false, false, false},
       {O(0), O(0), O()}},
      {"a joined word is one run",
       "Wi-Fi module",
       {pattern({"wi", "fi"}, false, false, true, true)},
       {true, true, false},
       {true, false, false},
       {O(0), O(0), O()}},
      // A CJK word is a phrase of one token per ideograph, as the index holds
      // it; a text read back without the index's separators is cut the same.
      {"ideographs with the index's separators",
       "3.5 \u6570\u200B\u5F0F\u200B\u3092 \u5F0F",
       {pattern({"\u6570", "\u5F0F", "\u3092"}, false, false, true, true)},
       {false, false, true, true, true, false},
       {false, false, true, true, false, false},
       {O(), O(), O(0), O(0), O(0), O()}},
      {"the same ideographs without them",
       "3.5 \u6570\u5F0F\u3092 \u5F0F",
       {pattern({"\u6570", "\u5F0F", "\u3092"}, false, false, true, true)},
       {false, false, true, true, true, false},
       {false, false, true, true, false, false},
       {O(), O(), O(0), O(0), O(0), O()}},
      {"later pattern overwrites the index",
       "noise figure",
       {pattern({"noise"}, false, false), pattern({"noise", "figure"}, false, true)},
       {true, true},
       {true, false},
       {O(1), O(1)}},
      {"words out of sequence",
       "supply voltage low",
       {pattern({"low", "supply"}, false, false, false)},
       {true, false, true},
       {false, false, false},
       {O(0), O(), O(0)}},
      {"pattern longer than the text",
       "a",
       {pattern({"a", "b"}, false, true)},
       {false},
       {false},
       {O()}},
      {"highlight markers separate words",
       "\xEE\x80\x80noise\xEE\x80\x81 floor",
       {pattern({"noise"}, false, false)},
       {true, false},
       {false, false},
       {O(0), O()}},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, as all cases share the same checks.
    SCOPED_TRACE(c.name);
    const TermLocations got = locate_query_terms(c.text, c.patterns);
    ASSERT_EQ(got.spans.size(), got.folded_spans.size());
    EXPECT_EQ(got.is_hit, c.hit);
    EXPECT_EQ(got.joined, c.joined);
    EXPECT_EQ(got.pattern_of, c.pattern_of);
  }
}

// Passes no patterns: the words are cut and folded even when there is nothing to search for.
TEST(LocateQueryTerms, WordsAreFoldedInPlace) {
  const std::string text = "Input VOLTAGE \xC3\x84rger caf\xC3\xA9 x2";
  const TermLocations got = locate_query_terms(text, {});
  // Stops the test here on a wrong count, since the loop below indexes `folded_spans` through
  // word().
  ASSERT_EQ(got.folded_spans.size(), 5u);
  // "caf\xC3\xA9" shrinks from 5 bytes to 4, so "x2" after it comes out right only if the spans
  // follow the folded text and not the source.
  const std::vector<std::string> want = {"input", "voltage", fold_query_text("\xC3\x84rger"), "cafe", "x2"};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got.word(i), want[i]) << i;
}

}  // namespace
}  // namespace marl_core::query
