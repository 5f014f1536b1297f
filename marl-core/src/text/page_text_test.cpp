/*
 * Checks the page text helpers, line splitting and the character functions beneath them, mostly
 * with tables of inputs and expected results. The table loops use EXPECT_EQ, so one failing row
 * does not hide the others, and most of them print the row's input or name. The chrome tests
 * follow the order of use: edge lines, then keys, then detection over pages, then the split of one
 * page. The last test compares the character classes with ICU over a wide range of code points.
 */
#include "text/page_text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "text/unicode.h"

namespace marl_core::text {
namespace {

// One row for a function that turns a text into another text; shared by the markup and the key
// tests.
struct MapCase {
  std::string input;
  std::string expected;
};

// In "a < b > c" the span "< b >" equals no known tag, so its '<' stays and the text comes through
// whole. "<B>upper</B>" loses only its closing tag, since closing tags go whatever their name.
TEST(StripMarkup, RemovesKnownTagsClosingTagsAndStars) {
  const std::vector<MapCase> cases = {
      {"<b>x</b> y<sup>2</sup>", "x y2"},
      {"a < b > c", "a < b > c"},
      {"x</span>y", "xy"},
      {"2*3", "23"},
      {"<i>it</i><u>u</u><sub>s</sub>", "itus"},
      {"<B>upper</B>", "<B>upper"},           // only lower-case opening tags are dropped
      {"<>empty", "<>empty"},
      {"open < never closed", "open < never closed"},
      {"<a <b>x", "<a x"},                    // a '<' inside a rejected span still opens a tag
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_markup(c.input), c.expected) << c.input;
}

// In "- 7 -" the 7 is a short number and the dashes are no word characters, which leaves 0. "3.14"
// is not all digits, so its three digits count.
TEST(CountWordChars, SkipsShortNumbersAndPunctuation) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"Page 12", 4},
      {"1234", 4},
      {"3.14", 3},
      {"- 7 -", 0},
      {"", 0},
      {"caf\xC3\xA9 \xE2\x85\xA0", 5},          // é is alphabetic, Ⅰ is a letter number
      {"\xE6\x97\xA5\xE6\x9C\xAC", 2},            // ideographs
      {"x\xC2\xA0y", 2},                          // no-break space separates words
  };
  for (const auto& [in, n] : cases) EXPECT_EQ(count_word_chars(in), n) << in;
}

// The empty second element still brings its line feed, so the result ends in one.
TEST(JoinLines, PutsEachFurtherTextOnItsOwnLine) {
  const std::vector<std::string> none;
  const std::vector<std::string> two = {"b", ""};
  EXPECT_EQ(join_lines("a", none), "a");
  EXPECT_EQ(join_lines("a", two), "a\nb\n");
  EXPECT_EQ(join_lines("", two), "\nb\n");
}

// In "  abc" with a limit of 3 the two spaces use up two characters. The cut falls inside the only
// word, which therefore keeps its "a", and trimming then removes the spaces.
TEST(TruncateCharsTrimmed, CutsCharactersThenTrims) {
  EXPECT_EQ(truncate_chars_trimmed("  abc", 3), "a");
  EXPECT_EQ(truncate_chars_trimmed("abc", 10), "abc");
  EXPECT_EQ(truncate_chars_trimmed("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(truncate_chars_trimmed("ab cd", 3), "ab");
  EXPECT_EQ(truncate_chars_trimmed("x", 0), "");
}

// The limit is tried inside a word, on both sides of a gap, and where no earlier word exists to
// fall back to. In the accented row, 10 characters end after the "c" of the third word, so that
// word goes and the first two stay whole.
TEST(FirstCharsAtWord, CutsBeforeTheWordTheLimitFallsIn) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t n;
    std::string cut;
  };
  const std::vector<Row> rows = {
      {"short enough", "the regulator", 20, "the regulator"},
      {"exactly the limit", "the regulator", 13, "the regulator"},
      {"inside a word", "the regulator", 9, "the"},
      {"at the gap after a word", "the regulator", 3, "the"},
      {"at the gap before a word", "the regulator", 4, "the"},
      {"line breaks are gaps", "loop gain\nphase margin", 14, "loop gain"},
      {"one long word keeps its first characters", "regulator", 5, "regul"},
      {"after leading white space, still one word", "  regulator", 5, "  reg"},
      {"characters, not bytes",
       "caf\xC3\xA9 \xC3\xA9t\xC3\xA9 cr\xC3\xA8me",
       10,
       "caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
      {"no room", "alpha", 0, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(first_chars_at_word(row.text, row.n), row.cut) << row.name;
  // The cut texts: a figure's text, a caption or heading.
  EXPECT_EQ(truncate_chars_trimmed(" Figure 3: loop gain of the regulator", 33),
            "Figure 3: loop gain of the");
}

// A carriage return is dropped only directly before a line feed, so "a\rb" stays one line. A lone
// line feed gives one empty line, while an empty text gives none.
TEST(SplitLines, FollowsLineRules) {
  struct Case {
    std::string text;
    // These views point at string literals, so they stay valid however the rows are copied.
    std::vector<std::string_view> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb", {"a\rb"}},
      {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

// The expected order is first, second, last, second-to-last, not ascending: seven lines with blank
// ends give 1, 2, 5, 4. The bytes E3 80 80 are the ideographic space U+3000, so that line counts
// as blank.
TEST(EdgeLineIndices, TakesFirstTwoAndLastTwoNonBlank) {
  struct Case {
    std::vector<std::string_view> lines;
    std::vector<std::size_t> expected;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"", "  "}, {}},
      {{"a"}, {0}},
      {{"a", "", "b"}, {0, 2}},
      {{"a", "b", "c"}, {0, 1, 2}},
      {{"", "a", "b", "c", "d", "e", ""}, {1, 2, 5, 4}},
      {{"a", "", "b", "", " "}, {0, 2}},
      {{" ", "a", "\xE3\x80\x80", "b", "c", "d", "\t"}, {1, 3, 5, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(edge_line_indices(c.lines), c.expected);
}

// White space between digits does not split a run, but a dot does: "12 34" gives one '#', "2.1"
// gives two with the dot between.
TEST(NormalizeChromeLine, BuildsKeys) {
  const std::vector<MapCase> cases = {
      {"Page 12 of 30", "page#of#"},
      {"DATASHEET | Rev. 2.1", "datasheetrev.#.#"},
      {"12 34", "#"},
      {"**Title** _x_ > y", "titlexy"},
      {"\xC3\x84RGER \xC3\x9F", "\xC3\xA4rger\xC3\x9f"},       // Ä lower-cased, ß stays
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                    // İ: full mapping, two characters
      {"\xC2\xB5s", "\xC2\xB5s"},                                 // below U+00C0: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_chrome_line(c.input), c.expected) << c.input;
}

// With a one-line body the page has three lines, and each non-blank one is an edge line. The body
// can then become a key as well, so the tables vary it from page to page.
std::string page(const std::string& header, const std::string& body, const std::string& footer) {
  return header + "\n" + body + "\n" + footer;
}

// Four pages need a key on max(3, 2) = 3 of them. In the once-per-page row "Confidential" stands
// on three lines but only two pages, so counting lines would wrongly find it. The repeated middle
// line is third of five, out of reach of both edge scans.
TEST(DetectRunningChrome, CountsKeysAcrossPages) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"three pages never have chrome",
       {page("ACME Datasheet", "one", "Page 1"), page("ACME Datasheet", "two", "Page 2"),
        page("ACME Datasheet", "three", "Page 3")},
       {}},
      {"four pages, header on three",
       {page("ACME Datasheet", "alpha text", "x"), page("ACME Datasheet", "beta text", "y"),
        page("ACME Datasheet", "gamma text", "z"), page("Other", "delta text", "w")},
       {"acmedatasheet"}},
      {"four pages, header on two",
       {page("ACME Datasheet", "alpha", "x"), page("ACME Datasheet", "beta", "y"),
        page("Other", "gamma", "z"), page("Other", "delta", "w")},
       {}},
      {"page numbers share a key, bare numbers never count",
       {page("a", "alpha", "Page 3"), page("b", "beta", "Page 14"), page("c", "gamma", "Page 15"),
        page("d", "delta", "14")},
       {"page#"}},
      {"fewer than four letters is never chrome",
       {page("Rev 2", "alpha", "A-12"), page("Rev 2", "beta", "A-12"),
        page("Rev 2", "gamma", "A-12"), page("Rev 2", "delta", "A-12")},
       {}},
      {"a repeated line in the middle is not an edge line",
       {"h1\nh2\nRepeated middle\nf1\nf2", "h1\nh2\nRepeated middle\nf1\nf2",
        "h1\nh2\nRepeated middle\nf1\nf2", "h1\nh2\nRepeated middle\nf1\nf2"},
       {}},
      {"a key counts once per page",
       {"Confidential\nConfidential\nbody", "Confidential\nbody", "x\ny", "x\ny"},
       {}},
      {"keys come back sorted",
       {page("Zeta Header", "a", "Alpha Footer"), page("Zeta Header", "b", "Alpha Footer"),
        page("Zeta Header", "c", "Alpha Footer"), page("Zeta Header", "d", "Alpha Footer")},
       {"alphafooter", "zetaheader"}},
  };
  // The pages are strings, so this call takes the string overload, which hands views to the other
  // one; both are exercised.
  for (const auto& c : cases) EXPECT_EQ(detect_running_chrome(c.pages), c.expected) << c.name;
}

// The rows sit on either side of the rounded-up 30 percent: 10 pages need 3, 11 need 4, 14 need 5,
// 20 need 6 and 100 need 30.
TEST(DetectRunningChrome, ThresholdGrowsWithPageCount) {
  // (pages, pages carrying the header, header detected?)
  const std::vector<std::tuple<std::size_t, std::size_t, bool>> cases = {
      {10, 3, true}, {11, 3, false}, {11, 4, true}, {14, 4, false}, {14, 5, true},
      {20, 6, true}, {20, 5, false}, {100, 30, true}, {100, 29, false},
  };
  for (const auto& [n, with, detected] : cases) {
    std::vector<std::string> pages;
    // "abc 123" has three letters, one short of the minimum, so the header is the only line that
    // can yield a key and the result holds one key or none.
    for (std::size_t i = 0; i < n; ++i)
      pages.push_back((i < with ? "Running Header\n" : "") + std::string("abc 123"));  // too few letters to count
    EXPECT_EQ(detect_running_chrome(pages).size(), detected ? 1u : 0u) << n << " " << with;
  }
}

TEST(StripRunningChrome, SplitsBodyAndChrome) {
  // Kept in byte order, because strip_running_chrome looks keys up by binary search.
  const std::vector<std::string> keys = {"acmedatasheet", "page#"};
  const std::vector<std::string> none;
  struct Case {
    const char* name;
    std::string text;
    // A pointer lets rows share a list; both lists are declared before the table and outlive it.
    const std::vector<std::string>* keys;
    std::string body;
    std::string chrome;
  };
  const std::vector<Case> cases = {
      {"empty key list keeps the text byte for byte", "  a\r\nb \n", &none, "  a\r\nb \n", ""},
      {"header and footer removed", "ACME  Datasheet\nBody line\nmore\n  Page 7 ", &keys,
       "Body line\nmore", "ACME  Datasheet\nPage 7"},
      {"nothing matches: lines rejoined without CR and trimmed", "\n a\r\nb\r\n", &keys, "a\nb",
       ""},
      {"matching line in the middle stays",
       "one\ntwo\nACME Datasheet\nthree\nfour", &keys, "one\ntwo\nACME Datasheet\nthree\nfour", ""},
  };
  for (const auto& c : cases) {
    // Chrome lines keep their own spelling and inner spaces, as in "ACME  Datasheet"; only the key
    // used for matching is normalized. In the middle-line row the header text is third of five
    // lines, so it is not looked up at all.
    const BodyAndChrome r = strip_running_chrome(c.text, *c.keys);
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(r.chrome, c.chrome) << c.name;
  }
}

// FF can begin no UTF-8 sequence, and C3 lacks the byte that should follow it, so each is read as
// one replacement character. The trim and lower-case checks show that such bytes stop a trim and
// are copied unchanged.
TEST(Unicode, DecodesInvalidBytesOneAtATime) {
  const std::string bad = "a\xFF\xC3";
  const auto chars = decode_chars(bad);
  // ASSERT ends the test on a wrong size, since the lines below index up to chars[2].
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[1].ch, kReplacementChar);
  EXPECT_EQ(chars[2].ch, kReplacementChar);
  EXPECT_EQ(chars[2].end, 3u);
  EXPECT_EQ(trim("\xE3\x80\x80 x\xC2\xA0"), "x");
  EXPECT_EQ(trim("x\x80"), "x\x80");
  EXPECT_EQ(to_lower("\xC3\x84Z\xFF"), "\xC3\xA4z\xFF");
  EXPECT_EQ(char_count("a\xC3\xA9\xFF"), 3u);
}

}  // namespace
}  // namespace marl_core::text

namespace marl_core::text {
namespace {

// The hand-kept tables must agree with the Unicode properties.
TEST(Unicode, FastCharacterClassesMatchUnicodeProperties) {
  // The range covers the first three Unicode planes. is_white_space uses a fixed list, and
  // is_letter accepts common ideographs and Hangul syllables without asking ICU, so a wrong bound
  // in either shows up here.
  for (char32_t ch = 0; ch < 0x30000; ++ch) {
    // Surrogates are not characters of their own and cannot occur in well-formed UTF-8, so they
    // are left out.
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    // ASSERT stops at the first mismatch, printed in hex, instead of reporting a failure for every
    // code point in a wrong range.
    ASSERT_EQ(is_white_space(ch), u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_WHITE_SPACE) != 0)
        << std::hex << static_cast<std::uint32_t>(ch);
    const bool alphabetic = u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC) != 0;
    ASSERT_EQ(is_letter(ch), alphabetic || is_ascii_alpha(ch)) << std::hex << static_cast<std::uint32_t>(ch);
  }
}

}  // namespace
}  // namespace marl_core::text
