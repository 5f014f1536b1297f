/*
 * Runs tables of inputs through the option parsing and through the cut, comparing exact results.
 * The parsing table covers which option wins, white space, the length limit and broken UTF-8. It
 * also counts clipboard reads, so a needless read fails a row even when the query is right. The
 * second table tests the cut by itself, without normalising first, and ends with a long text cut
 * at the search field's limit.
 */
#include "controller/query_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "controller/search/search_input_handlers.h"

namespace marlpdf::controller {
namespace {

// Counts pieces, not bytes: 250 times a two-byte letter gives 500 bytes but 250 characters.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ParseQueryOptions, Table) {
  const std::string letters300 = repeat("abcdefghij", 30);
  // 199 letters, then a space, then more: the 200th character is the space.
  const std::string space_at_200 = repeat("a", 199) + " " + repeat("b", 50);
  struct Row {
    const char* name;
    // The first element stands for the program path, which the parser skips; a row that starts
    // with "-q" shows this.
    std::vector<std::string> args;
    // None makes the fake clipboard report a failed read, which must give no query.
    std::optional<std::string> clipboard;  // what the clipboard holds as text
    std::optional<std::string> query;
  };
  // In the row of 40 "alpha " pieces, normalising drops the last space and leaves 239 characters.
  // 33 pieces take 198, so the limit of 200 falls after the "al" of the next word. That word and
  // the space before it go, leaving 33 words in 197 characters.
  const Row rows[] = {
      {"no options", {"marlpdf"}, std::nullopt, std::nullopt},
      {"-q", {"marlpdf", "-q", "power supply"}, std::nullopt, "power supply"},
      {"--query", {"marlpdf", "--query", "power"}, std::nullopt, "power"},
      {"--query= attached", {"marlpdf", "--query=power"}, std::nullopt, "power"},
      {"-q then --query=: the attached text wins",
       {"marlpdf", "-q", "first", "--query=second"},
       std::nullopt,
       "second"},
      {"--query= then -q as the last argument: none",
       {"marlpdf", "--query=first", "-q"},
       std::nullopt,
       std::nullopt},
      {"-q as the last argument", {"marlpdf", "-q"}, std::nullopt, std::nullopt},
      {"-q takes --query-clipboard literally",
       {"marlpdf", "-q", "--query-clipboard"},
       "from the clipboard",
       "--query-clipboard"},
      {"--query-clipboard", {"marlpdf", "--query-clipboard"}, "  clip   text ", "clip text"},
      {"--query-clipboard when reading fails",
       {"marlpdf", "--query-clipboard"},
       std::nullopt,
       std::nullopt},
      {"--query-clipboard replaces an earlier -q",
       {"marlpdf", "-q", "typed", "--query-clipboard"},
       "clipped",
       "clipped"},
      {"--query= with nothing after it", {"marlpdf", "--query="}, std::nullopt, std::nullopt},
      {"only spaces", {"marlpdf", "-q", "    "}, std::nullopt, std::nullopt},
      {"runs of white space joined",
       {"marlpdf", "-q", "  power   supply "},
       std::nullopt,
       "power supply"},
      {"tabs and ideographic spaces",
       {"marlpdf", "-q", "\t\tpower\t\u3000\u3000supply\t"},
       std::nullopt,
       "power supply"},
      {"other arguments ignored",
       {"marlpdf", "--wait-for-exit", "x", "-q", "a"},
       std::nullopt,
       "a"},
      {"the program path is not an option", {"-q", "x"}, std::nullopt, std::nullopt},
      {"300 characters keep the first 200",
       {"marlpdf", "-q", letters300},
       std::nullopt,
       letters300.substr(0, 200)},
      {"a space as the 200th character is removed",
       {"marlpdf", "-q", space_at_200},
       std::nullopt,
       repeat("a", 199)},
      {"a cut inside a word keeps the words before it",
       {"marlpdf", "-q", repeat("alpha ", 40)},
       std::nullopt,
       repeat("alpha ", 32) + "alpha"},
      {"200 characters are counted as characters, not bytes",
       {"marlpdf", "-q", repeat("\u00e9", 250)},
       std::nullopt,
       repeat("\u00e9", 200)},
      {"invalid UTF-8 reads as U+FFFD",
       {"marlpdf", "-q", "caf\xe9 \xff"},
       std::nullopt,
       "caf\uFFFD \uFFFD"},
      {"invalid UTF-8 after --query=", {"marlpdf", "--query=a\x80"}, std::nullopt, "a\uFFFD"},
  };
  for (const auto& row : rows) {
    // Starts at zero for each row, so reads are not carried over from one row to the next.
    int clipboard_reads = 0;
    auto clipboard = [&]() -> std::optional<std::string> {
      ++clipboard_reads;
      return row.clipboard;
    };
    EXPECT_EQ(parse_query_options(row.args, clipboard), row.query) << row.name;
    // The clipboard is read only for an examined "--query-clipboard".
    const auto examined = std::ranges::count(row.args, "--query-clipboard") -
                          (row.query == "--query-clipboard" ? 1 : 0);
    // Where "-q" takes "--query-clipboard" as its value, the count finds one such argument and the
    // subtraction makes the expected reads 0. In the other rows each occurrence must cause exactly
    // one read, including the row whose read fails.
    EXPECT_EQ(clipboard_reads, examined) << row.name;
  }
}

// A query cut to a length never ends in the piece of a word: "alpha" typed
// over and over and cut after the "a" of the next one searched for "a", and
// every page without that word was shown "Missing: a".
TEST(CutQuery, KeepsWholeWords) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t max_chars;
    std::string cut;
  };
  // Limit 13 ends in "alpha alpha a", so the third word is dropped with its space; limit 12 ends
  // on that space and gives the same 11 characters. With limit 9 the cut falls after the "b" of
  // "beta", and all three white-space characters before it go too. The first row is exactly as
  // long as its limit, so its last space stays.
  const Row rows[] = {
      {"within the limit, unchanged with its last space", "pump ", 5, "pump "},
      {"inside a word", "alpha alpha alpha", 13, "alpha alpha"},
      {"after a word", "alpha alpha alpha", 11, "alpha alpha"},
      {"on the space after a word", "alpha alpha alpha", 12, "alpha alpha"},
      {"inside a word after a run of spaces", "alpha \u3000 beta", 9, "alpha"},
      {"one word longer than the limit", "abcdefghij", 4, "abcd"},
      {"characters, not bytes", "\u00e9t\u00e9 \u00e9t\u00e9", 6, "\u00e9t\u00e9"},
  };
  for (const auto& row : rows) EXPECT_EQ(cut_query(row.text, row.max_chars), row.cut) << row.name;
  // "alpha " 20,000 times: the field's limit falls after the "a" of one.
  const std::string field = cut_query(repeat("alpha ", 20000), kMaxFieldQueryChars);
  // 5461 whole words with their spaces take 32766 characters, and the space at the cut is removed,
  // leaving 32765. The text is ASCII, so its size in bytes equals its character count.
  EXPECT_EQ(field.size(), 5461u * 6 - 1);
  EXPECT_EQ(field.substr(field.size() - 11), "alpha alpha");
}

}  // namespace
}  // namespace marlpdf::controller
