#include "query/snippet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::query {
namespace {

const std::string O = "\xEE\x80\x80";
const std::string C = "\xEE\x80\x81";
const std::string E = "\xE2\x80\xA6";
const std::string Z = "\xE2\x80\x8B";

std::string words(std::size_t from, std::size_t to) {  // "w<from> ... w<to-1>"
  std::string s;
  for (std::size_t i = from; i < to; ++i) {
    if (!s.empty()) s += ' ';
    s += "w" + std::to_string(i);
  }
  return s;
}

QueryTermPattern term(std::vector<std::string> tokens, float weight = 1.0f, bool exact = false,
                      std::string text = "") {
  QueryTermPattern p;
  for (auto& t : tokens) p.tokens.push_back({TermAlternative{t, false}});
  p.text = text.empty() ? tokens.front() : text;
  p.weight = weight;
  p.exact = exact;
  return p;
}

std::optional<std::string> window(const std::string& text, const std::vector<QueryTermPattern>& pats,
                                  const std::vector<ByteSpan>& spans = {}, std::string_view heading = "") {
  return best_snippet_window(text, locate_query_terms(text, pats), pats, spans, heading);
}

TEST(SnippetWindow, PlacesTheWindowAroundTheHit) {
  const std::string text100 = words(0, 100);
  struct Case {
    const char* name;
    std::string text;
    std::string hit;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no hit", text100, "nothere", std::nullopt},
      {"empty text", "", "w1", std::nullopt},
      {"hit at word 4 starts at word 0", text100, "w4",
       words(0, 4) + " " + O + "w4" + C + " " + words(5, 12) + E},
      {"hit at word 30", text100, "w30", E + words(26, 30) + " " + O + "w30" + C + " " + words(31, 38) + E},
      {"hit at word 97 is pulled back", text100, "w97",
       E + words(88, 97) + " " + O + "w97" + C + " " + words(98, 100)},
      {"short text is whole, outer gaps dropped", "(( w0 w1, w2 ))", "w1", "w0 " + O + "w1" + C + ", w2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window(c.text, {term({c.hit})}), c.expected) << c.name;
  }
}

TEST(SnippetWindow, WritesRunsForTermsAndJoinedPhrases) {
  const std::string text = "alpha beta  gamma delta";
  EXPECT_EQ(window(text, {term({"beta"}), term({"gamma"})}),
            "alpha " + O + "beta" + C + " " + O + "gamma" + C + " delta");
  EXPECT_EQ(window(text, {term({"beta", "gamma"}, 1.0f, true)}),
            "alpha " + O + "beta gamma" + C + " delta");
}

// A phrase longer than the words the window shows after its anchor is
// marked whole: the window gives up words before it, and holds a phrase
// longer than the window too.
TEST(SnippetWindow, APhraseIsShownWhole) {
  const std::string text = words(0, 30);
  std::vector<std::string> nine, fifteen;
  for (int i = 10; i < 19; ++i) nine.push_back("w" + std::to_string(i));
  for (int i = 10; i < 25; ++i) fifteen.push_back("w" + std::to_string(i));
  EXPECT_EQ(window(text, {term(nine, 1.0f, true)}),
            E + words(7, 10) + " " + O + words(10, 19) + C + E);
  EXPECT_EQ(window(text, {term(fifteen, 1.0f, true)}), E + O + words(10, 25) + C + E);
  // The phrase of tabularray's Table 4.3, one row after another that shares its words.
  const std::string rows =
      "presep vertical space between table head and the above text 1.5\\bigskipamount "
      "postsep vertical space between table foot and the below text 1.5\\bigskipamount "
      "theme";
  const auto phrase = term({"vertical", "space", "between", "table", "foot", "and", "the", "below",
                            "text"},
                           1.0f, true);
  const auto shown = window(rows, {phrase});
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find(O + "vertical space between table foot and the below text" + C),
            std::string::npos)
      << *shown;
}

// A window scores by every term it shows, also where a word shows two: the
// window on "capacitor" shows "capacitor" and "cap", the one on "cap" alone
// only "cap".
TEST(SnippetWindow, AWordOfTwoTermsShowsBoth) {
  const std::string text = "cap " + words(0, 30) + " capacitor " + words(30, 40);
  QueryTermPattern capacitor = term({"capacitor"}, 2.0f);
  QueryTermPattern cap = term({"cap"}, 1.0f);
  cap.tokens = {{TermAlternative{"cap", true}}};
  const auto shown = window(text, {capacitor, cap});
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->find(O + "capacitor" + C), std::string::npos) << *shown;
  const auto loc = locate_query_terms(text, {capacitor, cap});
  EXPECT_FLOAT_EQ(score_snippet_window({capacitor, cap}, loc, std::nullopt, 25, 37), 3.0f);
  EXPECT_FLOAT_EQ(score_snippet_window({capacitor, cap}, loc, std::nullopt, 0, 12), 1.0f);
}

// A window may start on any word whose query words differ from those of
// the word before, also where both words show one of them: "capacitor"
// shows capacitor and cap, the "cap" after it only cap, and only the
// window on that "cap" reaches "charges" too.
TEST(SnippetWindow, AWordAfterOneOfTwoTermsStartsAWindow) {
  const std::string text = words(0, 30) + " capacitor cap " + words(30, 36) + " charges " +
                           words(36, 60);
  QueryTermPattern cap = term({"cap"});
  cap.tokens = {{TermAlternative{"cap", true}}};
  for (const auto& pats : std::vector<std::vector<QueryTermPattern>>{
           {term({"capacitor"}), cap, term({"charges"})},
           {cap, term({"capacitor"}), term({"charges"})}}) {
    const auto shown = window(text, pats);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->find(O + "capacitor" + C), std::string::npos) << *shown;
    EXPECT_NE(shown->find(O + "cap" + C), std::string::npos) << *shown;
    EXPECT_NE(shown->find(O + "charges" + C), std::string::npos) << *shown;
  }
}

TEST(SnippetWindow, ScoresCandidateWindows) {
  // Hit "a" early, then "b" and "c" together far away: the later window shows two terms.
  const std::string far = "a " + words(0, 40) + " b c " + words(40, 60);
  auto r = window(far, {term({"a"}), term({"b"}), term({"c"})});
  ASSERT_TRUE(r);
  EXPECT_NE(r->find(O + "b" + C), std::string::npos);
  EXPECT_EQ(r->find(O + "a" + C), std::string::npos);

  // Equal scores: the earlier window wins.
  const std::string tie = "a " + words(0, 40) + " b " + words(40, 60);
  r = window(tie, {term({"a"}), term({"b"})});
  ASSERT_TRUE(r);
  EXPECT_NE(r->find(O + "a" + C), std::string::npos);

  // A term first seen inside the heading counts half: the later, equal window wins.
  const std::string heading_text = "Intro a " + words(0, 40) + " a " + words(40, 60);
  EXPECT_FLOAT_EQ(score_snippet_window({term({"a"}, 2.0f)}, locate_query_terms(heading_text, {term({"a"}, 2.0f)}),
                                       ByteSpan{0, 7}, 0, 12),
                  1.0f);
  EXPECT_FLOAT_EQ(score_snippet_window({term({"a"}, 2.0f)}, locate_query_terms(heading_text, {term({"a"}, 2.0f)}),
                                       std::nullopt, 0, 12),
                  2.0f);
}

TEST(SnippetWindow, ValueSpansMarkWholeWordsOnly) {
  const std::string text = "supply 3.3 V rail";
  // "3.3 V": words 3, 3, V — the span covers bytes 7..12.
  auto r = window(text, {}, {ByteSpan{7, 12}});
  EXPECT_EQ(r, "supply " + O + "3.3 V" + C + " rail");
  // A span cutting a word in half marks nothing and leaves the choice to the terms.
  EXPECT_EQ(window(text, {}, {ByteSpan{8, 9}}), std::nullopt);
  EXPECT_EQ(window(text, {term({"rail"})}, {ByteSpan{1, 3}}), "supply 3.3 V " + O + "rail" + C);
}

TEST(SnippetWindow, CjkAnchorTakesFortyWordsAndDropsSeparators) {
  std::string text;
  for (int i = 0; i < 60; ++i) {
    if (!text.empty()) text += Z;
    text += (i == 20 ? "\xE7\x94\xB5" : "\xE5\xAD\x97");  // 电 at 20, 字 elsewhere
  }
  auto r = window(text, {term({"\xE7\x94\xB5"})});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find(Z), std::string::npos);
  // 13 words lead, 40 shown, cut at both ends.
  std::string expected = E;
  for (int i = 7; i < 47; ++i) expected += (i == 20 ? O + "\xE7\x94\xB5" + C : std::string("\xE5\xAD\x97"));
  expected += E;
  EXPECT_EQ(*r, expected);
}

TEST(SnippetForText, MarkersInTheTextDisableValueSpans) {
  const std::string marked = "x " + O + "volt" + C + " 5 V";
  // Offsets of the spans would be wrong after the markers are removed: they are ignored.
  EXPECT_EQ(snippet_for_text(marked, {term({"volt"})}, {ByteSpan{0, 1}}, ""), "x " + O + "volt" + C + " 5 V");
  EXPECT_EQ(snippet_for_text("x volt 5 V", {}, {ByteSpan{0, 1}}, ""), O + "x" + C + " volt 5 V");
}

TEST(SnippetText, GapsTidyAndTruncate) {
  std::string out;
  snippet_gap_text(out, " \t\n, \xE2\x80\x8B ");
  EXPECT_EQ(out, " , " + Z + " ");

  struct Tidy {
    std::string in, out;
  };
  const Tidy tidy[] = {
      {E + "a|b" + E, E + "a \xC2\xB7 b" + E},
      {"1 2 3 Introduction", "Introduction"},
      {"Chapter 4 5", "Chapter"},
      {"Table 7 results", "Table 7 results"},
      {"## Heading", "Heading"},
      {"| a |", "a"},
      {E + E, E},
      {"", ""},
      {"<b>bold</b> text", "bold text"},
      {"see 4 5 here", "see 4 5 here"},
  };
  for (const auto& t : tidy) EXPECT_EQ(tidy_snippet_text(t.in), t.out) << t.in;

  const std::string a141(141, 'a');
  EXPECT_EQ(truncate_snippet(a141), std::string(140, 'a') + E);
  EXPECT_EQ(truncate_snippet(std::string(140, 'a')), std::string(140, 'a'));
  const std::string mid = std::string(100, 'a') + O + std::string(199, 'b');  // marker at 100 of 300
  EXPECT_EQ(truncate_snippet(mid), E + std::string(40, 'a') + O + std::string(99, 'b') + E);
  const std::string late = std::string(290, 'a') + O + std::string(9, 'b');
  EXPECT_EQ(truncate_snippet(late), E + std::string(130, 'a') + O + std::string(9, 'b'));
}

TEST(ExactMarking, MatchesCaseAsTyped) {
  struct Case {
    std::string text;
    std::vector<SequenceGroup> groups;
    std::string expected;
  };
  const Case cases[] = {
      {"USB and usb", {{{TokenSequence{{"USB"}, false}}, false}}, O + "USB" + C + " and usb"},
      {"the connector", {{{TokenSequence{{"conn"}, true}}, false}}, "the " + O + "connector" + C},
      {"a" + Z + "b Foo Bar.", {{{TokenSequence{{"Foo", "Bar"}, false}}, true}}, "ab " + O + "Foo Bar" + C + "."},
      {"Foo Bar", {{{TokenSequence{{"Foo", "Bar"}, false}}, false}}, O + "Foo" + C + " " + O + "Bar" + C},
  };
  for (const auto& c : cases) EXPECT_EQ(mark_exact_sequences(c.text, c.groups), c.expected) << c.text;

  const auto w = token_slices("Power supply, POWER");
  EXPECT_TRUE(contains_token_sequence(w, TokenSequence{{"Power", "supply"}, false}));
  EXPECT_FALSE(contains_token_sequence(w, TokenSequence{{"power"}, false}));
  EXPECT_TRUE(contains_token_sequence(w, TokenSequence{{"sup"}, true}));
  EXPECT_FALSE(contains_token_sequence(w, TokenSequence{{}, false}));
  EXPECT_FALSE(contains_token_sequence({}, TokenSequence{{"a"}, false}));
}

TEST(SnippetHtml, EscapesTextAndTurnsRunsIntoBold) {
  EXPECT_EQ(snippet_to_html("a<b> & " + O + "c" + C), "a&lt;b&gt; &amp; <b>c</b>");
  EXPECT_EQ(snippet_to_html(O + "cut"), "<b>cut</b>");
}

}  // namespace
}  // namespace marl_core::query
