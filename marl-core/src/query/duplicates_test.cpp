/*
 * Checks the copy rules at two levels: the name and folder helpers on plain strings, and the
 * grouping and path listing against a small index built for the test. The fixture's add fills in
 * equal defaults for text, size and page count, so a test states just what differs between its
 * files. Files are added first, then a reader is opened and made-up hits are passed to the code.
 */
#include "query/duplicates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "query/smart_test_index.h"

namespace marl_core::query {
namespace {

using ::testing::ElementsAre;
using testing::FileSpec;
using testing::SmartIndex;

TEST(CopyBaseName, StripsCopyNumbersAndMarkers) {
  // The first column is the file name, the second the expected key. The cases cover a number with
  // and without a space, a marker before a number, brackets that hold no number, and names whose
  // dot does not start an extension.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Report (2).PDF", "report"},
      {"Report(3).pdf", "report"},
      {"Report - Copy.pdf", "report"},
      {"report_copy (1).pdf", "report"},
      {"Report (draft).pdf", "report (draft)"},
      {"Report (2) final.pdf", "report (2) final"},
      {".hidden", ".hidden"},
      {"archive.tar.gz", "archive.tar"},
      {"Notes_COPY.pdf", "notes"},
      {"..", ".."},
      {"  Spaced Name  .pdf", "spaced name"},
      {"plain copy.pdf", "plain"},
      {"Report ().pdf", "report ()"},
      {"x (12)(3).pdf", "x (12)"},  // the last " (" holds no number; the last "(" does
      {"\xC3\x89t\xC3\xA9 (1).pdf", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(copy_base_name(name), key) << name;
}

TEST(IsTemporaryLocation, DownloadsAndTempFoldersInAnyCase) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/home/u/Downloads/a.pdf", true}, {"C:\\Users\\u\\DOWNLOADS\\a.pdf", true},
      {"/var/tmp/a.pdf", true},          {"/home/u/Temp/a.pdf", true},
      {"C:\\temp\\a.pdf", true},         {"/home/u/docs/a.pdf", false},
      {"/home/u/downloads.pdf", false},  {"/home/u/mydownloads/a.pdf", false},
  };
  for (const auto& [path, temp] : cases) EXPECT_EQ(is_temporary_location(path), temp) << path;
}

// The path is a placeholder that no test stores, so a hit that was pointed at another copy can be
// told from an untouched one.
SearchHit hit_of(std::int64_t file_id, std::int32_t page, std::string snippet = {}) {
  SearchHit h;
  h.file_id = file_id;
  h.page_num = page;
  h.snippet = std::move(snippet);
  h.path = paths::make_path_key("/placeholder/" + std::to_string(file_id));
  return h;
}

TEST(GroupDuplicateFiles, OneFileNeedsNoRead) {
  db::Connection closed;  // any read would fail
  // The repeated (7, 1) is deliberate: all hits belong to one file, so the early return leaves all
  // three in place.
  std::vector<SearchHit> hits = {hit_of(7, 1), hit_of(7, 1), hit_of(7, 2)};
  ASSERT_TRUE(group_duplicate_files(closed, hits));
  EXPECT_EQ(hits.size(), 3u);
}

class DuplicatesTest : public ::testing::Test {
 protected:
  std::int64_t add(const std::string& path, std::string first_page = "Same first page text",
                   std::int64_t size = 5000, int pages = 3) {
    FileSpec desc{path, {first_page}};
    // Later pages are numbered from 1, so the default of three pages gives the first text, "later
    // page 1" and "later page 2".
    for (int i = 1; i < pages; ++i) desc.pages.push_back("later page " + std::to_string(i));
    desc.size = size;
    return idx_.add_file(desc);
  }
  SmartIndex idx_;
};

TEST_F(DuplicatesTest, CopyInDownloadsFoldsOntoTheDocumentsCopy) {
  const auto orig = add("/home/u/documents/report.pdf");
  const auto copy = add("/home/u/Downloads/report (2).pdf");
  const auto other = add("/home/u/documents/other.pdf", "Different first page");
  auto reader = idx_.open_reader();
  // After the fold the pages read 1, 1, 2, 1, 3 for files orig, other, orig, orig, orig. The
  // fourth hit repeats the first and is dropped, which leaves four and moves page 3 up to index 3.
  std::vector<SearchHit> hits = {hit_of(copy, 1, "from copy"), hit_of(other, 1), hit_of(orig, 2),
                                 hit_of(orig, 1, "from orig"), hit_of(copy, 3)};
  ASSERT_TRUE(group_duplicate_files(reader, hits));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].file_id, orig);
  EXPECT_EQ(hits[0].page_num, 1);
  EXPECT_EQ(hits[0].snippet, "from copy");  // the better-ranked hit's fields stay
  EXPECT_EQ(hits[0].file_name, "report.pdf");
  EXPECT_EQ(hits[0].path.path, std::filesystem::path("/home/u/documents/report.pdf"));
  EXPECT_EQ(hits[1].file_id, other);
  EXPECT_EQ(hits[2].file_id, orig);
  EXPECT_EQ(hits[2].page_num, 2);
  EXPECT_EQ(hits[3].file_id, orig);
  EXPECT_EQ(hits[3].page_num, 3);

  // Asking from the copy's side must still list the document's folder first, since the order
  // depends on copy_order and not on which file was asked for.
  auto copies = find_duplicate_files(reader, copy, "report (2).pdf", 5000, 3);
  ASSERT_TRUE(copies);
  EXPECT_THAT(*copies, ElementsAre(std::filesystem::path("/home/u/documents/report.pdf"),
                                   std::filesystem::path("/home/u/Downloads/report (2).pdf")));
}

// first and second are the paths in the order they are added; canonical is the one both hits must
// end up with.
struct CanonicalCase {
  std::string name;
  std::string first;
  std::string second;
  std::string canonical;
};

TEST_F(DuplicatesTest, CopyOrderPicksTheCanonicalCopy) {
  const std::vector<CanonicalCase> cases = {
      {"shorter name wins", "/lib/x/a - copy.pdf", "/lib/x/a.pdf", "/lib/x/a.pdf"},
      {"equal lengths: smaller path", "/lib/b/r.pdf", "/lib/a/r.pdf", "/lib/a/r.pdf"},
      {"downloads last whatever the name", "/home/u/DOWNLOADS/x.pdf", "/home/u/docs/x_copy.pdf",
       "/home/u/docs/x_copy.pdf"},
      {"tmp folder last", "/srv/tmp/y.pdf", "/srv/keep/y (1).pdf", "/srv/keep/y (1).pdf"},
  };
  for (const auto& c : cases) {
    // A new index for each case keeps the files of earlier cases out of it.
    SmartIndex idx;
    FileSpec one{c.first, {"First page", "Second"}};
    FileSpec two{c.second, {"First page", "Second"}};
    const auto a = idx.add_file(one);
    const auto b = idx.add_file(two);
    auto reader = idx.open_reader();
    // The hits use different pages, so both survive the fold and their file ids can be compared.
    std::vector<SearchHit> hits = {hit_of(a, 1), hit_of(b, 2)};
    ASSERT_TRUE(group_duplicate_files(reader, hits)) << c.name;
    ASSERT_EQ(hits.size(), 2u) << c.name;
    EXPECT_EQ(hits[0].path.path, std::filesystem::path(c.canonical)) << c.name;
    EXPECT_EQ(hits[0].file_id, hits[1].file_id) << c.name;
  }
}

// Each file misses being a copy of the first by one property, or has size 0. The last one's name
// does reduce to "notes", so its page count alone keeps it apart.
TEST_F(DuplicatesTest, NotCopies) {
  const auto a = add("/lib/p/notes.pdf", "First text");
  const auto b = add("/lib/q/notes.pdf", "Another first text");  // other first page
  const auto c = add("/lib/r/notes.pdf", "First text", 4000);    // other size
  const auto d = add("/lib/s/zero.pdf", "First text", 0);        // size 0
  const auto e = add("/lib/t/zero.pdf", "First text", 0);
  const auto f = add("/lib/u/notes (1).pdf", "First text", 5000, 2);  // other page count
  auto reader = idx_.open_reader();
  // Id 999 has no row in the index; its hit must pass through unchanged.
  std::vector<SearchHit> hits = {hit_of(a, 1), hit_of(b, 1), hit_of(c, 1),  hit_of(d, 1),
                                 hit_of(e, 1), hit_of(f, 1), hit_of(999, 1)};
  const auto before = hits;
  ASSERT_TRUE(group_duplicate_files(reader, hits));
  ASSERT_EQ(hits.size(), before.size());
  for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].file_id, before[i].file_id);

  auto none = find_duplicate_files(reader, d, "zero.pdf", 0, 3);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The file in /lib/q matches in size, pages and name, so this call gets as far as the body
  // comparison, which removes it.
  auto alone = find_duplicate_files(reader, a, "notes.pdf", 5000, 3);
  ASSERT_TRUE(alone);
  EXPECT_THAT(*alone, ElementsAre(std::filesystem::path("/lib/p/notes.pdf")));
}

TEST_F(DuplicatesTest, FirstPageBodyIsTheLowestPage) {
  const auto a = add("/lib/a.pdf", "Opening words");
  auto reader = idx_.open_reader();
  auto body = read_first_page_body(reader, a);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "Opening words");
  // An id without pages must give an empty body and not an error.
  auto missing = read_first_page_body(reader, 4242);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, "");
}

}  // namespace
}  // namespace marl_core::query
