// Words that TeX hyphenates at a line end, read from a generated PDF by the
// real worker process and indexed by the real indexer: search finds them
// whole and their snippets show them whole.

#include <gtest/gtest.h>

#include <string>

#include "db/index_db.h"
#include "query/smart.h"
#include "testing/indexed_library.h"
#include "testing/temp_dir.h"

namespace marl_core::query {
namespace {

// Finds ASCII control bytes other than tab and newline. The cast matters where char is signed: the
// lead byte 0xC3 of "é" would be negative there, so below 0x20, and plain accented text would be
// reported.
bool has_control_char(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n') return true;
  }
  return false;
}

TEST(HyphenatedWords, AreFoundWholeAndShownWhole) {
  marl_testing::TempDir dir;
  marl_testing::LibraryPdf manual{"manual.pdf", {}};
  // Page 1 breaks two words at line ends, one of them right after an accented syllable. Page 2
  // holds none of the queried words, so each query must give one hit, on page 1.
  manual.doc.pages = {
      marl_testing::text_page({"Installation guide", "The documen-", "tation lists every r\xC3\xA9per-",
                               "toire of the tree."}),
      marl_testing::text_page({"Nothing split on this page at all."})};
  ASSERT_EQ(marl_testing::build_index(dir / "pdfs", dir / "index_v2.db", {manual}), 1);

  auto conn = db::open_index_db_read_only(dir / "index_v2.db");
  ASSERT_TRUE(conn) << conn.error().message;
  // The first two cases want the match wrapped in U+E000 and U+E001 with nothing inside but the
  // joined word. The phrase case looks for the bare word only, so it does not depend on where the
  // marks fall.
  const struct {
    const char* query;
    const char* shown;
  } cases[] = {
      {"documentation", "\xEE\x80\x80" "documentation" "\xEE\x80\x81"},
      {"r\xC3\xA9pertoire", "\xEE\x80\x80" "r\xC3\xA9pertoire" "\xEE\x80\x81"},
      {"\"documentation lists\"", "documentation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    SearchRequest request;
    request.query = c.query;
    request.limit = 10;
    auto outcome = smart_search(*conn, request, nullptr);
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_EQ(outcome->hits.size(), 1u);
    EXPECT_EQ(outcome->hits[0].page_num, 1u);
    EXPECT_NE(outcome->hits[0].snippet.find(c.shown), std::string::npos) << outcome->hits[0].snippet;
    EXPECT_FALSE(has_control_char(outcome->hits[0].snippet)) << outcome->hits[0].snippet;
  }

  auto stmt = conn->prepare("SELECT body || context || chrome || tags FROM pages_fts");
  ASSERT_TRUE(stmt);
  int rows = 0;
  while (auto has = stmt->step()) {
    if (!*has) break;
    ++rows;
    EXPECT_FALSE(has_control_char(stmt->text_view(0))) << stmt->text_view(0);
  }
  // The loop above also ends when a step fails, so this count proves that both pages were really
  // read.
  EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace marl_core::query
