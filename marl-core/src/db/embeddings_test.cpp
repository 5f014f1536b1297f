/*
 * Runs the embedding storage against a real index database: storing, replacing, clearing, listing
 * and rolling back, plus the prefix rule on its own. The fixture adds files with pages, and the
 * tests then compare the listed rowids and the raw table contents with what each call should
 * leave. Several steps of the first test depend on the ones before, because the ids in
 * chunk_vectors keep counting through it.
 */
#include "db/embeddings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/db_test_support.h"

namespace marl_core::db {
namespace {

using ::testing::ElementsAre;
using testing::IndexFixture;
using testing::must;

// A vector of 384 equal bytes; the length is what the first test reads back from the table.
std::vector<std::uint8_t> vec(std::uint8_t fill) { return std::vector<std::uint8_t>(384, fill); }

class EmbeddingsTest : public IndexFixture {
 protected:
  // Only the rowids, in listing order. The defaults start before the first page.
  std::vector<std::int64_t> listed(std::int64_t after = 0, std::int64_t limit = 32) {
    std::vector<std::int64_t> out;
    for (const auto& p : must(list_pages_to_embed(conn(), after, limit))) out.push_back(p.rowid);
    return out;
  }
};

TEST_F(EmbeddingsTest, StoringReplacesVectorsAndRecordsTheModel) {
  const auto id = add_file("/e.pdf", {"first page", "second page", "third page"});
  const auto r1 = page_rowid(id, 1), r2 = page_rowid(id, 2), r3 = page_rowid(id, 3);
  EXPECT_EQ(must(stored_embedding_model(conn())), std::nullopt);
  EXPECT_THAT(listed(), ElementsAre(r1, r2, r3));

  const std::vector<PageChunkVectors> batch = {
      {r1, {{0, 5, vec(1)}, {3, 10, vec(2)}}},
      {r2, {}},  // no chunk: marked all the same
  };
  must(store_page_embeddings(conn(), "mdbr-leaf-ir-q8", batch));
  EXPECT_EQ(must(stored_embedding_model(conn())), "mdbr-leaf-ir-q8");
  EXPECT_THAT(listed(), ElementsAre(r3));
  // Two of three: the page without a chunk counts as embedded too.
  EXPECT_EQ(must(count_embedded_pages(conn())), (std::pair<std::int64_t, std::int64_t>{2, 3}));
  EXPECT_THAT(text_column("SELECT id || ':' || start_byte || '-' || end_byte || ':' || length(vec) FROM chunk_vectors ORDER BY id"),
              ElementsAre("1:0-5:384", "2:3-10:384"));

  // Again with another model: new ids, old rows gone.
  must(store_page_embeddings(conn(), "granite-97m-multilingual-r2-q8",
                             std::vector<PageChunkVectors>{{r1, {{0, 2, vec(3)}}}}));
  // Ids 1 and 2 were deleted with the first vectors, and the replacement takes 3 rather than
  // reusing them.
  EXPECT_THAT(text_column("SELECT id || ':' || page_rowid FROM chunk_vectors ORDER BY id"),
              ElementsAre("3:" + std::to_string(r1)));
  EXPECT_EQ(text_value("SELECT model FROM page_embeddings WHERE page_rowid = " + std::to_string(r1)),
            "granite-97m-multilingual-r2-q8");

  // Clearing everything: ids keep growing afterwards.
  must(clear_all_embeddings(conn()));
  EXPECT_EQ(must(count_embedded_pages(conn())), (std::pair<std::int64_t, std::int64_t>{0, 3}));
  must(store_page_embeddings(conn(), "m", std::vector<PageChunkVectors>{{r2, {{0, 1, vec(4)}}}}));
  // Id 3 was the highest ever given, so the next is 4 although the table was empty.
  EXPECT_EQ(int_value("SELECT id FROM chunk_vectors"), 4);

  // An empty batch changes nothing.
  const auto before = int_value("SELECT total_changes()");
  must(store_page_embeddings(conn(), "m", {}));
  // SQLite's total_changes() counts the rows a connection inserted, updated or deleted, so an
  // equal value also rules out rows rewritten with the same content.
  EXPECT_EQ(int_value("SELECT total_changes()"), before);
}

// Page 2 is in the OCR queue and so is passed over, while its neighbours are listed.
TEST_F(EmbeddingsTest, ListingSkipsQueuedPagesAndStopsAtTheEnd) {
  const auto id = add_file("/q.pdf", {"one", "", "three"}, {2});
  const auto r1 = page_rowid(id, 1), r3 = page_rowid(id, 3);
  EXPECT_THAT(listed(), ElementsAre(r1, r3));
  EXPECT_THAT(listed(r1), ElementsAre(r3));
  EXPECT_THAT(listed(0, 1), ElementsAre(r1));
  // The bound is exclusive: starting from the last page's own rowid finds nothing.
  EXPECT_TRUE(listed(r3).empty());
  EXPECT_TRUE(listed(r3 + 100).empty());
}

TEST(EmbeddingPrefixTest, TitleAndDeepestHeading) {
  struct Case {
    std::string title;
    std::string context;
    std::string prefix;
  };
  // The cases cover the deepest of several headings, an empty last heading, spaces and a following
  // line, a CRLF line end, no context, and zero-width separators inside both title and heading.
  const std::vector<Case> cases = {
      {"Board manual", "Ratings \u203A Power supply \u203A Decoupling", "Board manual \u2014 Decoupling"},
      {"Board manual", "Ratings \u203A ", "Board manual"},
      {"Board manual", "  Overview  \nFigure 2 caption", "Board manual \u2014 Overview"},
      {"Board manual", "Heading\r\nmore", "Board manual \u2014 Heading"},
      {"Board manual", "", "Board manual"},
      {"東\u200B京 guide", "第\u200B3\u200B章", "東京 guide \u2014 第3章"},
  };
  for (const Case& c : cases) EXPECT_EQ(embedding_prefix(c.title, c.context), c.prefix) << c.context;
  const std::string long_title(150, 'x');
  // 150 characters of title, 3 for the spaced dash and 7 of the heading make 160. Counted in bytes
  // the result is longer, since the dash and the "Ü" take several bytes each.
  const std::string cut = embedding_prefix(long_title, "Überschrift Überschrift");
  EXPECT_EQ(cut, long_title + " \u2014 Übersch");  // 160 characters, never half a character
}

TEST_F(EmbeddingsTest, ListedPagesCarryBodyAndPrefix) {
  const auto id = add_file("/dir/data sheet.pdf", {"body words here"});
  must(conn().execute("UPDATE files SET title = '' WHERE id = ?1", id));
  must(conn().execute("UPDATE pages_fts SET context = 'Ratings \u203A Limits' WHERE rowid = ?1", page_rowid(id, 1)));
  auto pages = must(list_pages_to_embed(conn(), 0, 32));
  ASSERT_EQ(pages.size(), 1u);
  // With an empty title the file name steps in, extension included.
  EXPECT_EQ(pages[0].prefix, "data sheet.pdf \u2014 Limits");
  EXPECT_NE(pages[0].body.find("body words here"), std::string::npos);
  must(conn().execute("UPDATE files SET title = 'Real Title' WHERE id = ?1", id));
  // The prefix is worked out at each listing, so a new title shows without storing the page again.
  EXPECT_EQ(must(list_pages_to_embed(conn(), 0, 32))[0].prefix, "Real Title \u2014 Limits");
}

// The trigger rejects only the second page's chunk, so the first page's mark and vector are
// already written when the batch fails and have to be rolled back.
TEST_F(EmbeddingsTest, AFailedBatchStoresNothing) {
  const auto id = add_file("/f.pdf", {"one", "two"});
  exec("CREATE TRIGGER no_vec BEFORE INSERT ON chunk_vectors WHEN NEW.start_byte = 99 "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  const std::vector<PageChunkVectors> batch = {{page_rowid(id, 1), {{0, 1, vec(1)}}},
                                               {page_rowid(id, 2), {{99, 100, vec(1)}}}};
  ASSERT_FALSE(store_page_embeddings(conn(), "m", batch));
  // Autocommit is back on only when no transaction is left open on the connection.
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_EQ(must(count_embedded_pages(conn())).first, 0);
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM chunk_vectors"), 0);
}

}  // namespace
}  // namespace marl_core::db
