#include "controller/query_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace marlpdf::controller {
namespace {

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
    std::vector<std::string> args;
    std::optional<std::string> clipboard;  // what the clipboard holds as text
    std::optional<std::string> query;
  };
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
    int clipboard_reads = 0;
    auto clipboard = [&]() -> std::optional<std::string> {
      ++clipboard_reads;
      return row.clipboard;
    };
    EXPECT_EQ(parse_query_options(row.args, clipboard), row.query) << row.name;
    // The clipboard is read only for an examined "--query-clipboard".
    const auto examined = std::ranges::count(row.args, "--query-clipboard") -
                          (row.query == "--query-clipboard" ? 1 : 0);
    EXPECT_EQ(clipboard_reads, examined) << row.name;
  }
}

}  // namespace
}  // namespace marlpdf::controller
