/*
 * Checks citation text, newest-first hit order, copy lookup and stored OCR boxes. The pure helpers
 * run through tables of input and expected output, while the database-backed functions get files
 * added to a SmartIndex first and then a reader opened on it. Their results have two layers: a
 * test asserts that the query itself succeeded before it looks at whether a value was found. The
 * id 4242 is used throughout for a file that was not added.
 */
#include "query/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "query/smart_test_index.h"

namespace marl_core::query {
namespace {

using ::testing::ElementsAre;
using testing::FileSpec;
using testing::SmartIndex;

// Fills only the two fields that keys_of reads back. A hit built here carries no file time, so the
// order under test has to come from the index through the reader.
SearchHit hit_of(std::int64_t file_id, std::int32_t page) {
  SearchHit h;
  h.file_id = file_id;
  h.page_num = page;
  return h;
}

// Reduces hits to plain pairs, which compare as a whole list, so one EXPECT_EQ checks both order
// and completeness.
std::vector<std::pair<std::int64_t, std::int32_t>> keys_of(const std::vector<SearchHit>& hits) {
  std::vector<std::pair<std::int64_t, std::int32_t>> out;
  for (const auto& h : hits) out.emplace_back(h.file_id, h.page_num);
  return out;
}

TEST(CitationYear, UsesUtcYearsWithin1970To2100) {
  // The pair 1577836799 and 1577836800 straddles New Year 2020 in UTC; a conversion through local
  // time would move one of them into the wrong year. Zero and negative times mean no year, though
  // 1 already gives 1970, and the year 2100 counts up to its last second.
  const std::vector<std::pair<std::int64_t, std::optional<int>>> cases = {
      {0, std::nullopt},  {-5, std::nullopt},         {1, 1970},         {1546300800, 2019},
      {1577836799, 2019}, {1577836800, 2020},         {951782400, 2000},  // 2000-02-29
      {4102444800, 2100},                                                 // first second of 2100
      {4133980799, 2100}, {4133980800, std::nullopt},                     // first second of 2101
  };
  for (const auto& [secs, year] : cases) EXPECT_EQ(citation_year(secs), year) << secs;
}

TEST(FileStemOf, KeepsHiddenAndDotDotNames) {
  // Only the last extension is cut, so archive.tar.gz keeps .tar. A leading dot does not start an
  // extension, but a bare trailing dot is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.pdf", "a"},         {"archive.tar.gz", "archive.tar"},
      {".hidden", ".hidden"}, {"..", ".."},
      {"noext", "noext"},     {"a.", "a"}};
  for (const auto& [name, stem] : cases) EXPECT_EQ(file_stem_of(name), stem) << name;
}

TEST(QuoteWithCitation, JoinsNonBlankLines) {
  // Each line is trimmed and the rest joined by one space, with \r\n taken as a line end and blank
  // lines left out. An empty selection still yields the pair of quotes and the citation.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"first line\r\n\n  second line  ",
       "\u201c"
       "first line second line\u201d \u2014 Cite, p. 1"},
      {"one",
       "\u201c"
       "one\u201d \u2014 Cite, p. 1"},
      {"", "\u201c\u201d \u2014 Cite, p. 1"},
  };
  for (const auto& [sel, want] : cases) EXPECT_EQ(quote_with_citation(sel, "Cite, p. 1"), want);
}

class FilesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each TEST_F, so files added in one test are not
  // seen by another.
  SmartIndex idx_;
};

TEST_F(FilesTest, NewestFirstKeepsFilesTogetherAndTiesInFirstSeenOrder) {
  // b and c share the time 300, so only their place in the hit list can order them. a is older at
  // 100 although it leads the input.
  const auto a = idx_.add_file({"/lib/a.pdf", {"a1", "a2"}, 100});
  const auto b = idx_.add_file({"/lib/b.pdf", {"b1"}, 300});
  const auto c = idx_.add_file({"/lib/c.pdf", {"c1"}, 300});
  auto reader = idx_.open_reader();
  struct Case {
    std::vector<SearchHit> in;
    std::vector<std::pair<std::int64_t, std::int32_t>> out;
  };
  // In the first case b (300, seen second) precedes c (300, seen last), and both pages of a (100)
  // are gathered behind them, although b's hit stood between them in the input.
  const std::vector<Case> cases = {
      {{hit_of(a, 1), hit_of(b, 1), hit_of(a, 2), hit_of(c, 1)}, {{b, 1}, {c, 1}, {a, 1}, {a, 2}}},
      {{hit_of(4242, 1), hit_of(a, 2)}, {{a, 2}, {4242, 1}}},  // gone file: time 0
      {{}, {}},
      {{hit_of(a, 2)}, {{a, 2}}},
  };
  // Taken by value because the sort works in place and the table is const.
  for (auto c2 : cases) {
    ASSERT_TRUE(sort_hits_newest_first(reader, c2.in));
    EXPECT_EQ(keys_of(c2.in), c2.out);
  }
}

TEST_F(FilesTest, LookupsAndCopies) {
  // Both manuals have the same page texts and the same last value, 7000, and differ only in path;
  // single.pdf differs in both and so has no copy.
  const auto a = idx_.add_file({"/lib/docs/manual.pdf", {"Intro page", "Body"}, 100, 7000});
  const auto b = idx_.add_file({"/lib/tmp/manual (1).pdf", {"Intro page", "Body"}, 100, 7000});
  const auto c = idx_.add_file({"/lib/docs/single.pdf", {"Alone"}, 100, 9000});
  auto reader = idx_.open_reader();

  // The lookup takes the path key, not the raw path, so the key is made with the same function the
  // paths module offers.
  auto found = lookup_file_by_key(reader, paths::make_path_key("/lib/docs/manual.pdf").key);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (FileByKey{a, "manual.pdf"}));
  // An unknown key is a successful query with an empty value, not an error.
  auto missing = lookup_file_by_key(reader, "/nowhere.pdf");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  // The repeated b and the unknown 4242 must add nothing. Counts include the file itself, hence 2
  // for a and for b, while c stands alone and is left out of the map.
  auto counts = count_file_copies(reader, {b, c, a, b, 4242});
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->size(), 2u);
  EXPECT_EQ(counts->at(a), 2u);
  EXPECT_EQ(counts->at(b), 2u);
  EXPECT_FALSE(counts->contains(c));

  // The requested path is part of its own result, and the docs copy comes first although the tmp
  // one was asked for.
  auto copies = find_copies_of_path(reader, "/lib/tmp/manual (1).pdf");
  ASSERT_TRUE(copies);
  EXPECT_THAT(*copies, ElementsAre(std::filesystem::path("/lib/docs/manual.pdf"),
                                   std::filesystem::path("/lib/tmp/manual (1).pdf")));
  // A path outside the index comes back as the only element, so the list is not empty.
  auto alone = find_copies_of_path(reader, "/not/indexed.pdf");
  ASSERT_TRUE(alone);
  EXPECT_THAT(*alone, ElementsAre(std::filesystem::path("/not/indexed.pdf")));
}

// A copy whose name is not UTF-8 comes back with its exact bytes, so that
// the copy picker opens that very file.
TEST_F(FilesTest, CopiesKeepNamesThatAreNotUtf8) {
  // The escape \xE9 ends here only because s and the dot are not hex digits; a following letter
  // from a to f would be read as part of it.
  const std::string kept = "/lib/docs/r\xE9sum\xE9.pdf";
  const std::string copy = "/lib/tmp/r\xE9sum\xE9.pdf";
  idx_.add_file({kept, {"Intro page", "Body"}, 100, 7000});
  idx_.add_file({copy, {"Intro page", "Body"}, 100, 7000});
  auto reader = idx_.open_reader();
  auto copies = find_copies_of_path(reader, copy);
  ASSERT_TRUE(copies);
  EXPECT_THAT(*copies, ElementsAre(std::filesystem::path(kept), std::filesystem::path(copy)));
}

TEST_F(FilesTest, OcrBoxesOfNativeAndScannedPages) {
  const std::vector<records::OcrWordBox> words = {{"Scanned", {0.1f, 0.1f, 0.3f, 0.2f}},
                                                  {"words", {0.35f, 0.1f, 0.5f, 0.2f}}};
  FileSpec desc{"/lib/scan.pdf", {"native text page", "Scanned words"}};
  // Pages and word lists are matched by position: the first list belongs to page 2.
  desc.ocr_pages = {2};
  desc.ocr_words = {words};
  const auto f = idx_.add_file(desc);
  auto reader = idx_.open_reader();

  auto native = read_page_ocr_boxes(reader, f, 1);  // NULL blob
  ASSERT_TRUE(native);
  EXPECT_FALSE(*native);
  auto scanned = read_page_ocr_boxes(reader, f, 2);
  ASSERT_TRUE(scanned);
  ASSERT_TRUE(*scanned);
  EXPECT_FALSE((*scanned)->native);
  EXPECT_EQ((*scanned)->words, words);
  // Page 9 of a two-page file gives the same empty value as the native page, so the two cases look
  // alike to a caller.
  auto none = read_page_ocr_boxes(reader, f, 9);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

struct CitationCase {
  std::string name;
  std::optional<std::string> author;
  // Absent and zero differ: with mtime 1577836800, an absent date gives the year 2020, but a
  // stored 0 gives no year.
  std::optional<std::int64_t> created;
  std::optional<std::string> title;
  std::int64_t mtime = 0;
  std::string section;
  std::string want;
};

TEST_F(FilesTest, Citations) {
  const std::vector<CitationCase> cases = {
      {"full", "Design Group", 1546300800, "Buck converter design", 0, "Loop compensation",
       "Buck converter design (Design Group, 2019), p. 12, \u00A7Loop compensation"},
      {"no author, no date, mtime 0", std::nullopt, std::nullopt, "Buck converter design", 0, "",
       "Buck converter design, p. 12, \u00A7Compensation chapter"},
      {"year from mtime", std::nullopt, std::nullopt, "Buck converter design", 1577836800, "x",
       "Buck converter design (2020), p. 12, \u00A7x"},
      {"created 0 hides the mtime year", "  Ann  ", 0, "Buck converter design", 1577836800, "x",
       "Buck converter design (Ann), p. 12, \u00A7x"},
      {"first second of 2100", std::nullopt, 4102444800, std::nullopt, 0, "x",
       "buck notes (2100), p. 12, \u00A7x"},
      {"first second of 2101", std::nullopt, 4133980800, std::nullopt, 0, "x",
       "buck notes, p. 12, \u00A7x"},
      {"blank title gives the stem", "   ", std::nullopt, "   ", 0, "x",
       "buck notes, p. 12, \u00A7x"},
      {"blank section read from the page", std::nullopt, std::nullopt, std::nullopt, 0, "  \t ",
       "buck notes, p. 12, \u00A7Compensation chapter"},
  };
  for (const auto& c : cases) {
    // Every case adds the same path, so each gets an index of its own.
    SmartIndex idx;
    FileSpec desc{"/lib/buck notes.pdf", {}, c.mtime};
    for (int i = 1; i <= 12; ++i) desc.pages.push_back("Page text number " + std::to_string(i));
    // The outline entry points at the cited page 12, which is where a blank section gets its
    // heading from.
    desc.outline = {{"Compensation chapter", 12, 0}};
    const auto f = idx.add_file(desc);
    idx.set_info(f, c.author, c.created, c.title);
    auto reader = idx.open_reader();
    EXPECT_EQ(build_citation(reader, f, "buck notes.pdf", 12, c.section), c.want) << c.name;
  }
  // A missing file keeps the fallback title and never fails.
  auto reader = idx_.open_reader();
  EXPECT_EQ(build_citation(reader, 4242, ".hidden", 3, ""), ".hidden, p. 3");
}

}  // namespace
}  // namespace marl_core::query
