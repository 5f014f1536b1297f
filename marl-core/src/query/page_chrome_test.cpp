// The running header and footer of result pages, read for real hits: a
// generated PDF whose pages repeat a title line and a page line, indexed by
// the real indexer with the text read by the real worker process.

#include "query/page_chrome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/index_db.h"
#include "query/smart.h"
#include "testing/indexed_library.h"
#include "testing/temp_dir.h"

namespace marl_core::query {
namespace {

TEST(PageChromes, RunningLinesOfEachHitsPageInHitOrder) {
  marl_testing::TempDir dir;
  // Five pages with the same top line and a numbered bottom line: both are
  // running lines. A one-page note has none.
  marl_testing::LibraryPdf manual{"manual.pdf", {}};
  const char* bodies[] = {"Safety notes", "Mounting the housing", "Lubrication intervals",
                          "Seal replacement", "Spare parts"};
  for (int p = 0; p < 5; ++p)
    manual.doc.pages.push_back(marl_testing::text_page(
        {"Hydraulic Pump Service Manual", bodies[p], "Page " + std::to_string(p + 1)}));
  marl_testing::LibraryPdf note{"note.pdf", {}};
  note.doc.pages = {marl_testing::text_page({"Lubrication grease brand"})};
  ASSERT_EQ(marl_testing::build_index(dir / "pdfs", dir / "index_v2.db", {manual, note}), 2);

  auto conn = db::open_index_db_read_only(dir / "index_v2.db");
  ASSERT_TRUE(conn) << conn.error().message;
  SearchRequest request;
  request.query = "lubrication";
  request.limit = 10;
  auto outcome = smart_search(*conn, request, nullptr);
  ASSERT_TRUE(outcome) << outcome.error().message;
  std::vector<SearchHit> hits = outcome->hits;
  ASSERT_EQ(hits.size(), 2u);
  std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
    return a.path.key > b.path.key;  // note.pdf, then manual.pdf
  });
  SearchHit gone = hits[1];
  gone.page_num = 99;  // no such page
  hits.push_back(gone);

  auto chromes = read_page_chromes(*conn, hits);
  ASSERT_TRUE(chromes) << chromes.error().message;
  EXPECT_EQ(*chromes, (std::vector<std::string>{"", "Hydraulic Pump Service Manual\nPage 3", ""}));
  EXPECT_TRUE(read_page_chromes(*conn, {})->empty());
}

}  // namespace
}  // namespace marl_core::query
