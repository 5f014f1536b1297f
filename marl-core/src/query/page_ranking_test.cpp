// The fast page order must be the ranked statement's order: same pages,
// same order, the very same rank values, for every column level, kind
// boost, filter, batch and offset, from a connection with the page-length
// cache and from one without it, and after the index changed.

#include "query/page_ranking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "query/fts_rank.h"
#include "query/keyword.h"
#include "query/parse.h"
#include "query/term_groups.h"
#include "query/ranked_query.h"
#include "testing/search_fixture.h"

namespace marl_core::query {
namespace {

// (file id, page number, rank bits): what a row of either order denotes.
using Row = std::tuple<std::int64_t, std::int64_t, std::uint64_t>;

std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

const std::vector<std::string> kWords = {
    "voltage", "current", "regulator", "output", "input", "noise",   "table", "tables",
    "figure",  "design",  "capacitor", "load",   "clock", "filter",  "gain",  "supply",
    "the",     "of",      "and",       "power",  "range", "voltages", "mode", "signal"};

std::string random_page(std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<int> length(3, 260);
  std::string text;
  switch (kind(rng)) {
    case 0:  // a contents page
      text = "Contents\n1 Output voltage ........ 3\n2 Noise ........ 7\n3 Load regulator ........ 9\n"
             "4 Clock design ........ 12\n";
      break;
    case 1:  // a reference list
      for (int i = 1; i <= 8; ++i) {
        text += "[" + std::to_string(i) + "] A. Author, \"Voltage regulator noise\", J. Circuits, 2019.\n";
      }
      break;
    case 2:
      text = "Table 2. Output voltage and load current\n";
      break;
    case 3:
      text = "Figure 4: Filter design for the supply\n";
      break;
    default:
      break;
  }
  const int n = length(rng);
  for (int i = 0; i < n; ++i) {
    text += kWords[word(rng)];
    text += (i % 11 == 10) ? ".\n" : " ";
  }
  return text;
}

class PageRanking : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(20261217);
    for (int f = 0; f < 30; ++f) {
      std::vector<std::string> pages;
      for (int p = 0; p < 12; ++p) pages.push_back(random_page(rng));
      ids_.push_back(fx_.add((f % 3 == 0 ? "a/" : "b/") + std::string("doc") + std::to_string(f) + ".pdf",
                             pages));
    }
    // Rows a damaged index can hold: pages whose file row is gone (they keep
    // their place in a batch, then drop out of it), and a page that lost its
    // pages_meta row (never ranked).
    auto& w = fx_.writer();
    ASSERT_TRUE(w.execute("PRAGMA foreign_keys = OFF").has_value());
    ASSERT_TRUE(w.execute("DELETE FROM files WHERE id = ?1", ids_[7]).has_value());
    ASSERT_TRUE(w.execute("DELETE FROM pages_meta WHERE file_id = ?1 AND page_num = 3", ids_[8]).has_value());
    ASSERT_TRUE(w.execute("PRAGMA foreign_keys = ON").has_value());
  }

  // The ranked statement itself.
  std::vector<Row> reference(db::Connection& conn, const KindTags& tags, const std::string& match,
                             const SearchFilters& filters, std::size_t batch, std::size_t offset) {
    const FilterSql filter = build_filter_sql(filters, 4);
    auto stmt = conn.prepare(build_ranked_sql(tags, filter));
    EXPECT_TRUE(stmt.has_value());
    EXPECT_TRUE(stmt->bind(1, match).has_value());
    EXPECT_TRUE(stmt->bind(2, static_cast<std::int64_t>(batch)).has_value());
    EXPECT_TRUE(stmt->bind(3, static_cast<std::int64_t>(offset)).has_value());
    EXPECT_TRUE(bind_filter_values(*stmt, filter, 4).has_value());
    std::vector<Row> rows;
    while (true) {
      auto more = stmt->step();
      EXPECT_TRUE(more.has_value()) << (more ? "" : more.error().message);
      if (!more || !*more) break;
      rows.emplace_back(*stmt->int64(0), *stmt->int64(3), bits(*stmt->real(6)));
    }
    return rows;
  }

  std::vector<Row> fast(db::Connection& conn, const KindTags& tags, const std::string& match,
                        const SearchFilters& filters, std::size_t batch, std::size_t offset) {
    auto order = rank_matching_pages(conn, tags, match, filters, batch, offset);
    EXPECT_TRUE(order.has_value()) << (order ? "" : order.error().message);
    std::vector<Row> rows;
    if (!order) return rows;
    auto stmt = conn.prepare("SELECT page_num FROM pages_meta WHERE rowid = ?1");
    for (const auto& r : *order) {
      if (!r.file_id) continue;  // as the caller does
      stmt->reset();
      EXPECT_TRUE(stmt->bind(1, r.rowid).has_value());
      EXPECT_TRUE(*stmt->step());
      rows.emplace_back(*r.file_id, *stmt->int64(0), bits(r.rank));
    }
    return rows;
  }

  marl_testing::SearchFixture fx_;
  std::vector<std::int64_t> ids_;
};

struct OrderCase {
  std::string match;
  KindTags tags;
  std::size_t batch;
  std::size_t offset;
};

std::vector<OrderCase> order_cases() {
  const std::vector<std::string> matches = {
      "{body} : (\"voltage\"*)",
      "{body} : (\"voltage\")",
      "{body context chrome tags figure} : (\"output\"* AND \"noise\"*)",
      "{body context chrome tags figure} : (\"regulator\"* OR \"clock\"* OR \"gain\")",
      "{body context chrome tags figure} : ((\"load\"* AND \"supply\"*) NOT (\"filter\"*))",
      "{body context chrome file_name tags figure} : (\"doc1\"* OR \"table\")",
      "{body} : (NEAR(\"output\" \"voltage\", 5))",
      "{body} : (\"nosuchword\")",
      // A phrase without a token in it, alone and joined: the index drops it.
      "{body context chrome tags figure} : (\"load\"* OR \"-\" OR \"gain\")",
      "{body context chrome tags figure} : (\"load\"* AND \"-\" AND \"gain\")",
  };
  const std::vector<KindTags> tag_sets = {
      KindTags{0, {}},
      KindTags{1, {"table"}},
      KindTags{2, {}},
      KindTags{2, {"table"}},
      KindTags{2, {"table", "references", "figure"}},
      KindTags{2, {"table", "references", "figure", "drawing"}},  // only three boost
  };
  const std::vector<std::pair<std::size_t, std::size_t>> windows = {
      {10, 0}, {7, 3}, {500, 0}, {40, 40}, {5, 100000}, {0, 0}, {1, 0}};
  std::vector<OrderCase> cases;
  for (const auto& m : matches) {
    for (const auto& t : tag_sets) {
      for (const auto& [batch, offset] : windows) cases.push_back(OrderCase{m, t, batch, offset});
    }
  }
  return cases;
}

TEST_F(PageRanking, SameRowsOrderAndRanksAsTheRankedStatement) {
  auto reader = fx_.reader();
  ASSERT_TRUE(install_rank_function(reader, 0).has_value());  // cache for any query
  SearchFilters folder;
  folder.folder = FolderScope{fx_.library() / "a", paths::make_path_key(fx_.library() / "a").key};
  SearchFilters one_file;
  one_file.file_id = ids_[4];
  const SearchFilters none;
  std::size_t non_empty = 0;
  for (const auto& c : order_cases()) {
    for (const SearchFilters* filters : std::vector<const SearchFilters*>{&none, &folder, &one_file}) {
      for (db::Connection* conn : std::vector<db::Connection*>{&reader, &fx_.writer()}) {
        const auto want = reference(*conn, c.tags, c.match, *filters, c.batch, c.offset);
        const auto got = fast(*conn, c.tags, c.match, *filters, c.batch, c.offset);
        ASSERT_EQ(got, want) << c.match << " level " << int(c.tags.column_level) << " tags "
                             << c.tags.tags.size() << " batch " << c.batch << " offset " << c.offset
                             << (conn == &reader ? " (cached lengths)" : " (lengths per page)");
        non_empty += want.empty() ? 0 : 1;
      }
    }
  }
  EXPECT_GT(non_empty, 500u);
  const auto stats = rank_cache_stats(reader);
  EXPECT_EQ(stats.rebuilds, 1u);
  EXPECT_GT(stats.cached_queries, 0u);
  // A connection that can write never trusts a cache.
  EXPECT_EQ(rank_cache_stats(fx_.writer()).cached_queries, 0u);
}

TEST_F(PageRanking, OrderHoldsContentsAndReferencePagesLastAndBoostsTags) {
  // The generated pages must hold what the comparison is meant to cover.
  auto count = [&](const std::string& sql) {
    auto stmt = fx_.writer().prepare(sql);
    return *db::single_int64(*stmt);
  };
  EXPECT_GT(count("SELECT count(*) FROM pages_meta WHERE kind = 3"), 5);
  EXPECT_GT(count("SELECT count(*) FROM pages_meta WHERE kind = 5"), 5);
  EXPECT_GT(count("SELECT count(*) FROM pages_fts WHERE instr(tags, 'table') > 0"), 5);

  auto reader = fx_.reader();
  const auto rows = rank_matching_pages(reader, KindTags{2, {"table"}}, "{body} : (\"voltage\"*)",
                                        {}, 100000, 0);
  ASSERT_TRUE(rows.has_value());
  bool seen_listing = false;
  for (const auto& r : *rows) {
    const auto kind = count("SELECT kind FROM pages_meta WHERE rowid = " + std::to_string(r.rowid));
    const bool listing = kind == 3 || kind == 5;
    EXPECT_FALSE(seen_listing && !listing) << "an ordinary page after a contents or reference page";
    seen_listing = seen_listing || listing;
  }
  EXPECT_TRUE(seen_listing);
}

TEST_F(PageRanking, CacheFollowsChangesOfTheIndex) {
  auto reader = fx_.reader();
  ASSERT_TRUE(install_rank_function(reader, 0).has_value());
  const std::string match = "{body} : (\"voltage\"* OR \"noise\")";
  const KindTags tags{2, {}};
  auto same = [&] {
    EXPECT_EQ(fast(reader, tags, match, {}, 60, 0), reference(reader, tags, match, {}, 60, 0));
  };
  same();
  EXPECT_EQ(rank_cache_stats(reader).rebuilds, 1u);
  same();
  EXPECT_EQ(rank_cache_stats(reader).rebuilds, 1u);  // nothing changed

  // Another connection replaces a file's pages (their lengths change) and
  // adds a file: the next ranking reads the new lengths.
  fx_.add("a/doc0.pdf", {"voltage", std::string(2000, 'x') + " voltage noise", "noise noise voltage"});
  fx_.add("c/new.pdf", {"voltage voltage voltage", "noise"});
  same();
  EXPECT_EQ(rank_cache_stats(reader).rebuilds, 2u);

  // Inside one read transaction the snapshot, and so the cache, stays put
  // while another connection commits.
  ASSERT_TRUE(reader.execute_batch("BEGIN").has_value());
  same();
  fx_.add("c/later.pdf", {"voltage noise"});
  same();
  ASSERT_TRUE(reader.execute_batch("ROLLBACK").has_value());
  same();
  EXPECT_EQ(rank_cache_stats(reader).rebuilds, 3u);

  // Pages' tags change in place: tags read for the older state are not used.
  const KindTags table{2, {"table"}};
  auto same_boosts = [&] {
    EXPECT_EQ(fast(reader, table, match, {}, 60, 0), reference(reader, table, match, {}, 60, 0));
  };
  same_boosts();
  ASSERT_TRUE(fx_.writer()
                  .execute("UPDATE pages_fts SET tags = CASE WHEN instr(coalesce(tags, ''), 'table') > 0 "
                           "THEN 'figure' ELSE 'table tables' END WHERE rowid IN (SELECT rowid FROM "
                           "pages_fts WHERE pages_fts MATCH '\"voltage\"' LIMIT 40)")
                  .has_value());
  same_boosts();
}

TEST_F(PageRanking, PhraseCountsAreKeptPerPhraseAndColumns) {
  auto reader = fx_.reader();
  ASSERT_TRUE(install_rank_function(reader, 0).has_value());
  // The same phrases under other joins, other column sets and in NEAR
  // groups, one after another on one connection: each order must still be
  // the statement's own.
  const std::vector<std::pair<std::string, KindTags>> runs = {
      {"{body context chrome tags figure} : (\"output\"* AND \"noise\"*)", KindTags{2, {}}},
      {"{body context chrome tags figure} : (\"output\"* OR \"noise\"*)", KindTags{2, {}}},
      {"{body} : (\"output\"* OR \"noise\"*)", KindTags{0, {}}},
      {"{body context chrome tags figure} : (\"output\" OR \"noise\")", KindTags{2, {"table"}}},
      {"({body context chrome} : (\"table\"*)) AND ({body context chrome tags figure} : (\"output\"*))",
       KindTags{2, {"table"}}},
      {"{body context chrome tags figure} : ((\"output\"* OR \"table\"*) NOT (\"noise\"*))", KindTags{2, {}}},
      {"{body} : NEAR(\"output\" \"noise\", 40)", KindTags{0, {}}},
      {"{tags} : (\"table\"*)", KindTags{1, {}}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [match, tags] : runs) {
      EXPECT_EQ(fast(reader, tags, match, {}, 80, 0), reference(reader, tags, match, {}, 80, 0))
          << match << " round " << round;
    }
  }
  EXPECT_GT(rank_cache_stats(reader).kept_counts, 5u);

  // A change of the index drops every kept count.
  fx_.add("c/more.pdf", {"output noise output", "table output"});
  const auto kept = rank_cache_stats(reader).kept_counts;
  const auto& [match, tags] = runs.front();
  EXPECT_EQ(fast(reader, tags, match, {}, 80, 0), reference(reader, tags, match, {}, 80, 0));
  EXPECT_EQ(rank_cache_stats(reader).kept_counts, kept);
  forget_phrase_counts(reader);
  EXPECT_EQ(fast(reader, tags, match, {}, 80, 0), reference(reader, tags, match, {}, 80, 0));
  EXPECT_EQ(rank_cache_stats(reader).kept_counts, kept);
}

// An AND of the phrases of a disjunction read before (the all-words list
// after the any-word list) is ranked from that reading, to the same bits as
// the statement; only where nothing about the index changed.
TEST_F(PageRanking, AndOfPhrasesReadBeforeIsRankedFromThatReading) {
  auto reader = fx_.reader();
  ASSERT_TRUE(install_rank_function(reader, 0).has_value());
  const std::string any =
      "{body context chrome tags figure} : (\"output\"* OR (\"noise\" OR \"regulator\"*) OR \"load\"*)";
  const std::vector<std::string> conjunctions = {
      "{body context chrome tags figure} : (\"output\"* AND (\"noise\" OR \"regulator\"*) AND \"load\"*)",
      "{body context chrome tags figure} : ((\"output\"* AND \"load\"*) OR (\"noise\" AND \"regulator\"*))",
  };
  const std::vector<KindTags> tag_sets = {KindTags{2, {}}, KindTags{2, {"table", "figure"}}};
  auto enumerations = [&] { return rank_cache_stats(reader).kept_enumerations; };
  for (const auto& tags : tag_sets) {
    forget_phrase_counts(reader);
    EXPECT_EQ(fast(reader, tags, any, {}, 30, 0), reference(reader, tags, any, {}, 30, 0));
    for (const auto& match : conjunctions) {
      const auto before = enumerations();
      for (const auto& [batch, offset] : std::vector<std::pair<std::size_t, std::size_t>>{{10, 0}, {500, 0}, {7, 20}}) {
        const auto want = reference(reader, tags, match, {}, batch, offset);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(fast(reader, tags, match, {}, batch, offset), want) << match;
      }
      EXPECT_EQ(enumerations(), before + 3) << match;
    }
  }

  // Not from a reading of other columns, other weights or an older index,
  // nor once forgotten; nor when a phrase is on no page.
  const std::string and_body = "{body} : (\"output\"* AND (\"noise\" OR \"regulator\"*) AND \"load\"*)";
  const std::string and_missing =
      "{body context chrome tags figure} : (\"output\"* AND (\"noise\" OR \"nosuchword\"*) AND \"load\"*)";
  const std::string any_missing =
      "{body context chrome tags figure} : (\"output\"* OR (\"noise\" OR \"nosuchword\"*) OR \"load\"*)";
  ASSERT_FALSE(fast(reader, KindTags{2, {}}, any_missing, {}, 10, 0).empty());
  const auto before = enumerations();
  EXPECT_EQ(fast(reader, KindTags{2, {}}, and_body, {}, 10, 0), reference(reader, KindTags{2, {}}, and_body, {}, 10, 0));
  EXPECT_EQ(fast(reader, KindTags{1, {}}, conjunctions[0], {}, 10, 0),
            reference(reader, KindTags{1, {}}, conjunctions[0], {}, 10, 0));
  EXPECT_EQ(fast(reader, KindTags{2, {}}, and_missing, {}, 10, 0),
            reference(reader, KindTags{2, {}}, and_missing, {}, 10, 0));
  EXPECT_EQ(enumerations(), before);
  fx_.add("c/more.pdf", {"output noise load", "load output regulator"});
  EXPECT_EQ(fast(reader, KindTags{2, {}}, conjunctions[0], {}, 500, 0),
            reference(reader, KindTags{2, {}}, conjunctions[0], {}, 500, 0));
  EXPECT_EQ(enumerations(), before);
  EXPECT_EQ(fast(reader, KindTags{2, {}}, any, {}, 10, 0), reference(reader, KindTags{2, {}}, any, {}, 10, 0));
  forget_phrase_counts(reader);
  EXPECT_EQ(fast(reader, KindTags{2, {}}, conjunctions[0], {}, 500, 0),
            reference(reader, KindTags{2, {}}, conjunctions[0], {}, 500, 0));
  EXPECT_EQ(enumerations(), before);
}

TEST_F(PageRanking, WidelySpreadRowidsKeepTheirLengths) {
  // An index whose files were re-read many times has large rowids with gaps;
  // the cache keeps such lengths apart from the dense ones.
  auto& w = fx_.writer();
  std::int64_t page = 1000;
  for (std::int64_t rowid : {std::int64_t{1} << 40, (std::int64_t{1} << 40) + 7, std::int64_t{1} << 50}) {
    ASSERT_TRUE(w.execute("INSERT INTO pages_meta(rowid, file_id, page_num, source) VALUES (?1, ?2, ?3, 'native')",
                          rowid, ids_[1], page++)
                    .has_value());
    ASSERT_TRUE(w.execute("INSERT INTO pages_fts(rowid, body, context, chrome, file_name, tags, figure) "
                          "VALUES (?1, ?2, '', '', 'doc1.pdf', '', '')",
                          rowid, std::string(rowid & 1 ? "voltage noise " : "voltage ") + std::string(rowid % 97, 'x'))
                    .has_value());
  }
  auto reader = fx_.reader();
  ASSERT_TRUE(install_rank_function(reader, 0).has_value());
  const std::string match = "{body} : (\"voltage\"* OR \"noise\")";
  const KindTags tags{2, {}};
  for (std::size_t offset : {0u, 20u, 100u}) {
    EXPECT_EQ(fast(reader, tags, match, {}, 400, offset), reference(reader, tags, match, {}, 400, offset));
  }
  EXPECT_EQ(rank_cache_stats(reader).rebuilds, 1u);
  EXPECT_GT(rank_cache_stats(reader).cached_queries, 0u);
}

// Removes a file through the writer when the reader starts reading the
// batch's page facts, that is between the statements of one batch.
struct RemoveMidBatch {
  db::Connection* writer;
  std::int64_t file_id;
  bool done = false;
};

int remove_mid_batch(unsigned, void* context, void* stmt, void*) {
  auto& r = *static_cast<RemoveMidBatch*>(context);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (r.done || sql == nullptr || std::string_view(sql).find("json_each") == std::string_view::npos) return 0;
  r.done = true;
  auto tx = db::Transaction::begin(*r.writer);
  EXPECT_TRUE(tx.has_value());
  EXPECT_TRUE(r.writer->execute("DELETE FROM pages_fts WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)",
                                r.file_id).has_value());
  EXPECT_TRUE(r.writer->execute("DELETE FROM files WHERE id = ?1", r.file_id).has_value());
  EXPECT_TRUE(tx->commit().has_value());
  return 0;
}

TEST_F(PageRanking, OneBatchReadsOneStateOfTheIndex) {
  auto reader = fx_.reader();
  SearchRequest request;
  request.query = "voltage";
  request.limit = 1000;
  const std::string match = "{body context chrome tags figure} : (\"voltage\"*)";
  const auto patterns =
      groups_to_vocab_terms(split_term_groups(parse_query("voltage"), {}, {}), MatchMode::AllWords);
  HitAccumulator before;
  ASSERT_TRUE(
      run_ranked_query(reader, request, KindTags{2, {}}, match, patterns, {}, {}, 1000, 0, before));
  const std::int64_t doomed = before.hits.front().file_id;

  // A file is removed between the batch's statements: the batch still sees
  // the index as it was when it began, whole.
  RemoveMidBatch remove{&fx_.writer(), doomed};
  sqlite3_trace_v2(reader.raw(), SQLITE_TRACE_STMT, remove_mid_batch, &remove);
  HitAccumulator during;
  ASSERT_TRUE(
      run_ranked_query(reader, request, KindTags{2, {}}, match, patterns, {}, {}, 1000, 0, during));
  sqlite3_trace_v2(reader.raw(), 0, nullptr, nullptr);
  ASSERT_TRUE(remove.done);
  ASSERT_EQ(during.hits.size(), before.hits.size());
  for (std::size_t i = 0; i < before.hits.size(); ++i) {
    EXPECT_EQ(during.hits[i].file_id, before.hits[i].file_id);
    EXPECT_EQ(during.hits[i].page_num, before.hits[i].page_num);
    EXPECT_EQ(during.hits[i].snippet, before.hits[i].snippet);
  }

  // The next batch sees the change.
  HitAccumulator after;
  ASSERT_TRUE(
      run_ranked_query(reader, request, KindTags{2, {}}, match, patterns, {}, {}, 1000, 0, after));
  EXPECT_LT(after.hits.size(), before.hits.size());
  for (const auto& hit : after.hits) EXPECT_NE(hit.file_id, doomed);
  EXPECT_TRUE(reader.is_autocommit());
}

TEST(PageRankingAlone, CacheIsRebuiltOnceRankingWithoutItWouldHavePaidForIt) {
  marl_testing::SearchFixture fx;
  std::mt19937 rng(5);
  std::vector<std::string> pages;
  for (int i = 0; i < 300; ++i) pages.push_back(random_page(rng) + "\nalpha " + kWords[i % kWords.size()]);
  fx.add("x.pdf", pages);
  auto reader = fx.reader();
  ASSERT_TRUE(install_rank_function(reader, 1000).has_value());
  // 300 matching pages per search: the fourth search crosses 1000, and the
  // lengths are read right after it.
  for (int i = 1; i <= 5; ++i) {
    forget_phrase_counts(reader);  // else the first reading is kept
    auto rows = rank_matching_pages(reader, KindTags{2, {}}, "{body} : (\"alpha\")", {}, 10, 0);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 10u);
    EXPECT_EQ(rank_cache_stats(reader).rebuilds, i < 4 ? 0u : 1u) << "search " << i;
  }
  const auto stats = rank_cache_stats(reader);
  EXPECT_TRUE(stats.installed);
  EXPECT_EQ(stats.uncached_queries, 4u);
  EXPECT_EQ(stats.cached_queries, 1u);

  // A change starts the count again.
  fx.add("y.pdf", {"alpha"});
  forget_phrase_counts(reader);
  ASSERT_TRUE(rank_matching_pages(reader, KindTags{2, {}}, "{body} : (\"alpha\")", {}, 10, 0));
  EXPECT_EQ(rank_cache_stats(reader).rebuilds, 1u);
  EXPECT_EQ(rank_cache_stats(reader).uncached_queries, 5u);
}

TEST(PageRankingAlone, MalformedExpressionIsAnError) {
  marl_testing::SearchFixture fx;
  fx.add("x.pdf", {"alpha"});
  auto reader = fx.reader();
  auto rows = rank_matching_pages(reader, KindTags{2, {}}, "{body} : (\"alpha\" AND", {}, 10, 0);
  EXPECT_FALSE(rows.has_value());
}

}  // namespace
}  // namespace marl_core::query
