/*
 * Runs keyword search end to end against small indexes built by a test fixture, and checks the
 * pure steps below it on their own: the match expression, the ranked SQL, batch sizes, value
 * comparison and edit distance. The fixture writes files and pages first and then hands out a read
 * connection, which the searches use. Expected hits are compared as file name and page, or as a
 * text of the hit's shown fields where two searches must agree. The last tests call the ranked
 * query directly with their own accumulator to see how batches, dropped rows and collapsed hits
 * are carried from one call to the next.
 */
#include "query/keyword.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "query/ranked_query.h"
#include "query/vocabulary.h"
#include "testing/search_fixture.h"

namespace marl_core::query {
namespace {

// The marks that open and close a highlighted run in a snippet: the private-use characters U+E000
// and U+E001 in UTF-8, three bytes each, the first byte being EE.
const std::string O = "\xEE\x80\x80";
const std::string C = "\xEE\x80\x81";

SearchRequest request(std::string query, MatchMode mode = MatchMode::AllWords, std::uint32_t limit = 20) {
  SearchRequest r;
  r.query = std::move(query);
  r.mode = mode;
  r.limit = limit;
  return r;
}

// The folder is left out, so power/regulators.pdf and power/copy/regulators.pdf both give
// "regulators.pdf#1"; a list with that entry twice means both files were found.
std::vector<std::string> names(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.file_name + "#" + std::to_string(h.page_num));
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A small library: datasheets, a copy, a scanned page, a file whose name is
// not UTF-8, value pages and an author.
class KeywordIndex : public ::testing::Test {
 protected:
  // Tests rely on the exact words and numbers below, for instance on "rail" standing on five
  // pages, so a changed or added page can shift counts, weights and expected hits elsewhere.
  void SetUp() override {
    // The id is kept so that a filter can pick this file and leave out its copy of the same name.
    reg_ = fx_.add("power/regulators.pdf",
                   {"The LDO regulator keeps the output quiet at light load.",
                    "A buck regulator with switching noise on the rail.",
                    "Unrelated closing notes about packaging."});
    fx_.add("power/copy/regulators.pdf", {"The LDO regulator keeps the output quiet at light load."});
    marl_testing::SearchFile scan;
    scan.path = fx_.library() / "scans/scan.pdf";
    scan.pages = {"Scanned page about a charge pump converter."};
    scan.ocr_pages = {1};
    fx_.add_file(scan);
    marl_testing::SearchFile odd;
    odd.path = fx_.library() / std::string("odd/caf\xE9-notes.pdf");  // a Latin-1 byte
    odd.pages = {"Notes on a flyback transformer design."};
    fx_.add_file(odd);
    fx_.add("values/volts.pdf", {"Rail A runs at 5 V exactly.", "Rail B runs at 4.7 V nominal.",
                                  "No numbers on this page, only rail talk.", "Input range 3 V to 6 V for the rail."});
    fx_.add("values/currents.pdf", {"Quiescent current 20mA typical.", "Peak current 100mA maximum."});
    const auto cased = fx_.add("case/cased.pdf", {"Foo appears here with capital letter.", "only foo in lower case here."});
    // No other file here gets an author or a creation date, which is what the author and date
    // filters are told apart by. The name holds _ and %, the wildcards of SQL LIKE.
    fx_.set_info(cased, std::string("Ann_50% Smith"), 1'600'000'000);
    // Taken after the last file is added; a test that adds another file takes a new reader before
    // it searches.
    conn_ = fx_.reader();
  }

  // Declared before the connection, so the connection is destroyed first and the fixture after it.
  marl_testing::SearchFixture fx_;
  db::Connection conn_;
  std::int64_t reg_ = 0;
};

TEST_F(KeywordIndex, FindsPagesWithSnippetsAndHitFields) {
  auto hits = keyword_search_fresh(conn_, request("regulator"));
  ASSERT_TRUE(hits) << hits.error().message;
  const auto n = names(*hits);
  EXPECT_TRUE(has(n, "regulators.pdf#1"));
  EXPECT_TRUE(has(n, "regulators.pdf#2"));
  ASSERT_FALSE(hits->empty());
  for (const auto& h : *hits) {
    // The marks enclose the whole word as it stands in the page text.
    EXPECT_NE(h.snippet.find(O + "regulator" + C), std::string::npos) << h.snippet;
    EXPECT_GT(h.score, 0.0f);  // minus a negative bm25 rank
    EXPECT_FALSE(h.is_ocr);
    EXPECT_TRUE(h.missing_terms.empty());
  }
  // Ranks come out best first.
  for (std::size_t i = 1; i < hits->size(); ++i) EXPECT_GE((*hits)[i - 1].score, (*hits)[i].score);

  // These words stand on the scanned page alone, whose page number the fixture lists as OCR text.
  auto ocr = keyword_search_fresh(conn_, request("charge pump"));
  ASSERT_TRUE(ocr);
  ASSERT_EQ(ocr->size(), 1u);
  EXPECT_TRUE(ocr->front().is_ocr);
}

TEST_F(KeywordIndex, ModesAndMissingWords) {
  struct Case {
    const char* name;
    SearchRequest req;
    // Partial checks: a hit named in neither list passes, so a case states just what its mode must
    // let in or keep out.
    std::vector<std::string> must;
    std::vector<std::string> must_not;
  };
  // "regul" reaches "regulator" as a prefix in the default mode and finds nothing as an exact
  // word. The file name with the byte E9 is expected with U+FFFD (EF BF BD) in its place, since a
  // hit's shown name is valid UTF-8 even when the name on disk is not.
  const Case cases[] = {
      {"all words", request("buck regulator"), {"regulators.pdf#2"}, {"regulators.pdf#1"}},
      {"any word", request("buck flyback", MatchMode::AnyWord), {"regulators.pdf#2", "caf\xEF\xBF\xBD-notes.pdf#1"}, {}},
      {"exclusion", request("regulator -switching"), {"regulators.pdf#1"}, {"regulators.pdf#2"}},
      {"prefix in all words", request("regul"), {"regulators.pdf#1"}, {}},
      {"no prefix when exact", request("regul", MatchMode::ExactWords), {}, {"regulators.pdf#1"}},
      {"phrase", request("\"buck regulator\""), {"regulators.pdf#2"}, {"regulators.pdf#1"}},
      {"exclusion alone", request("-noise"), {}, {"regulators.pdf#2"}},
  };
  for (const auto& c : cases) {
    auto hits = keyword_search_fresh(conn_, c.req);
    ASSERT_TRUE(hits) << c.name << ": " << hits.error().message;
    const auto n = names(*hits);
    for (const auto& m : c.must) EXPECT_TRUE(has(n, m)) << c.name << " lacks " << m;
    for (const auto& m : c.must_not) EXPECT_FALSE(has(n, m)) << c.name << " has " << m;
  }

  // "buck" stands on one page and "zebra" on none, so the page is still a hit in any-word mode and
  // names the word it lacks.
  auto any = keyword_search_fresh(conn_, request("buck zebra", MatchMode::AnyWord));
  ASSERT_TRUE(any);
  ASSERT_EQ(any->size(), 1u);
  EXPECT_EQ(any->front().missing_terms, std::vector<std::string>{"zebra"});
}

// What a list shows of a hit.
std::string describe(const SearchHit& h) {
  // Flattens a hit to text so that a mismatch prints readably. The score is written with six
  // decimals, so a smaller difference does not show.
  std::string out = h.path.path.string() + "#" + std::to_string(h.page_num) + " score " + std::to_string(h.score) +
                    " kind " + std::to_string(static_cast<int>(h.kind)) + (h.is_ocr ? " ocr" : "") +
                    " section " + h.section + "/" + h.parent_section + " snippet " + h.snippet;
  for (const auto& m : h.missing_terms) out += " missing " + m;
  for (const auto& v : h.value_texts) out += " value " + v;
  return out;
}
// Keeps the order of the list, so comparing two results this way compares their ranking too.
std::vector<std::string> describe(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(describe(h));
  return out;
}

// The lists of one search share the rows they examined: the all-words list
// after the any-word list shows exactly what it shows alone, also where the
// two examine otherwise (a two-letter word is a prefix only for all words;
// value conditions; match case).
TEST_F(KeywordIndex, ListsOfOneSearchShareExaminedRows) {
  // For the query "ic regulator", all-words mode takes "ic" as a prefix, so "icon" on page 1
  // counts. Any-word mode wants the whole word "ic", which page 2 has; page 1 is then found
  // through "regulator" alone. Rows examined for one list therefore cannot simply be shown in the
  // other.
  fx_.add("icons.pdf", {"An icon regulator with output notes.", "ic regulator output stage", "Icons only."});
  conn_ = fx_.reader();
  const char* queries[] = {"regulator output", "ldo regulator", "ic regulator", "rail > 4 V", "Foo here"};
  for (const char* q : queries) {
    for (const bool match_case : {false, true}) {
      auto any = request(q, MatchMode::AnyWord);
      auto all = request(q, MatchMode::AllWords);
      any.case_sensitive = all.case_sensitive = match_case;
      // The reference results: each runs with no cache handed in, so nothing passes between them.
      auto any_alone = keyword_search_fresh(conn_, any);
      auto all_alone = keyword_search_fresh(conn_, all);
      ASSERT_TRUE(any_alone && all_alone) << q;
      // A new cache for each query and case setting; the two searches below share it in this
      // order, any-word first.
      DocCountCache cache;
      auto any_shared = keyword_search(conn_, any, cache);
      ASSERT_TRUE(any_shared) << q;
      const std::size_t examined = cache.examined.rows.size();
      auto all_shared = keyword_search(conn_, all, cache);
      ASSERT_TRUE(all_shared) << q;
      EXPECT_EQ(describe(*any_shared), describe(*any_alone)) << q;
      EXPECT_EQ(describe(*all_shared), describe(*all_alone)) << q << (match_case ? " (match case)" : "");
      // Both words are longer than two letters and so are prefixes in both modes, which lets the
      // second list go on with the rows of the first. The row count must then not shrink; a cache
      // that was cleared and refilled with fewer rows would show here.
      if (std::string_view(q) == "regulator output" && !match_case) {
        EXPECT_GT(examined, 0u);
        EXPECT_GE(cache.examined.rows.size(), examined) << "the all-words list started afresh";
      }
    }
  }
}

TEST_F(KeywordIndex, HitsOnNamesThatAreNotUtf8CarryTheExactPath) {
  auto hits = keyword_search_fresh(conn_, request("flyback"));
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  // The name is shown with a replacement character, but the path keeps the raw byte, so it still
  // names the file on disk. The key must be the one built from that exact path.
  EXPECT_EQ(hits->front().path.path, fx_.library() / std::string("odd/caf\xE9-notes.pdf"));
  EXPECT_EQ(hits->front().path.key, paths::make_path_key(hits->front().path.path).key);
}

TEST_F(KeywordIndex, ValueConditions) {
  struct Case {
    const char* name;
    SearchRequest req;
    std::vector<std::string> expected;
  };
  // A written value is a span and a condition is met when the two overlap. "Input range 3 V to 6
  // V" is 3 to 6, so it meets <5V by its low end, 5V..12V by 5 to 6, and is the one page to meet
  // 5.5..5.8V. "5 V exactly" is 5 to 5 and fails the strict <5V. A condition with no word beside
  // it is searched in all-words mode and gives nothing in any-word mode.
  const Case cases[] = {
      {"below 5 V keeps 4.7 V, drops exactly 5 V and pages without values", request("rail <5V"),
       {"volts.pdf#2", "volts.pdf#4"}},
      {"a range overlaps a range", request("rail 5V..12V"), {"volts.pdf#1", "volts.pdf#4"}},
      {"value only, all words", request("<50mA"), {"currents.pdf#1"}},
      {"value only, any word", request("<50mA", MatchMode::AnyWord), {}},
      // Pages that write a space between number and unit hold no "5v" term.
      {"bare range, unit written apart", request("3.3..5V"),
       {"volts.pdf#1", "volts.pdf#2", "volts.pdf#4"}},
      {"bare range overlapping a written range only", request("5.5..5.8V"), {"volts.pdf#4"}},
      {"bare comparison, unit written apart", request("<5V"), {"volts.pdf#2", "volts.pdf#4"}},
      {"bare range with an exclusion", request("3.3..5V -input"), {"volts.pdf#1", "volts.pdf#2"}},
      {"bare range outside every page", request("10..12V"), {}},
  };
  for (const auto& c : cases) {
    auto hits = keyword_search_fresh(conn_, c.req);
    ASSERT_TRUE(hits) << c.name << ": " << hits.error().message;
    auto n = names(*hits);
    // Sorted because rank order is not under test; the whole list must match, so an extra hit
    // fails the case.
    std::sort(n.begin(), n.end());
    EXPECT_EQ(n, c.expected) << c.name;
  }
  auto hits = keyword_search_fresh(conn_, request("rail <5V"));
  ASSERT_TRUE(hits);
  for (const auto& h : *hits) {
    EXPECT_FALSE(h.value_texts.empty());
    // A hit carries at least one matching value and at most 24 of them.
    EXPECT_LE(h.value_texts.size(), 24u);
    EXPECT_NE(h.snippet.find(O), std::string::npos);
  }
}

TEST_F(KeywordIndex, MatchCase) {
  auto req = request("Foo");
  req.case_sensitive = true;
  // The index itself ignores case: the filter test finds both pages of this file with "foo". Page
  // 2 holds just the lower-case form, so it has to be dropped when its text is examined.
  auto hits = keyword_search_fresh(conn_, req);
  ASSERT_TRUE(hits);
  EXPECT_EQ(names(*hits), std::vector<std::string>{"cased.pdf#1"});
  // The snippet keeps the page's own spelling, and here also the full stop that ends the sentence.
  EXPECT_EQ(hits->front().snippet, O + "Foo" + C + " appears here with capital letter.");
  EXPECT_TRUE(hits->front().missing_terms.empty());

  // "Nothing" is on no page, so the one hit rests on "Foo" in its exact case; a lower-case "foo"
  // does not count as a word found.
  auto any = request("Foo Nothing", MatchMode::AnyWord);
  any.case_sensitive = true;
  hits = keyword_search_fresh(conn_, any);
  ASSERT_TRUE(hits);
  EXPECT_EQ(names(*hits), std::vector<std::string>{"cased.pdf#1"});
}

TEST_F(KeywordIndex, Filters) {
  struct Case {
    const char* name;
    SearchFilters filters;
    std::vector<std::string> expected;
  };
  SearchFilters author;
  // Looked for as part of the name and taken literally: it stands inside "Ann_50% Smith".
  author.author = "_50%";
  SearchFilters no_author;
  no_author.author = "x_5";
  SearchFilters folder;
  // A folder scope holds the path and its key, and the key comes from the same function that the
  // hits' keys are checked against.
  const auto power = paths::make_path_key(fx_.library() / "power").key;
  folder.folder = FolderScope{fx_.library() / "power", power};
  SearchFilters partial_folder;
  // Cuts two characters off the key, so that it ends in "pow": a string prefix of the real
  // folder's key, but not a folder above it. A plain prefix comparison would let the files in
  // "power" through.
  partial_folder.folder = FolderScope{fx_.library() / "pow", power.substr(0, power.size() - 2)};
  SearchFilters file;
  file.file_id = reg_;
  SearchFilters created;
  // Early enough for the dated file to pass, so what is tested is that files without a date drop
  // out.
  created.created_from = 1;
  // The folder case expects the same entry twice: the file in "power" itself and its copy one
  // folder deeper. With the file id the copy is gone.
  const Case cases[] = {
      {"author literal", author, {"cased.pdf#1", "cased.pdf#2"}},
      {"author no match", no_author, {}},
      {"folder at any depth", folder, {"regulators.pdf#1", "regulators.pdf#1"}},
      {"folder name prefix is no folder", partial_folder, {}},
      {"one file", file, {"regulators.pdf#1"}},
      {"created date needs one", created, {"cased.pdf#1", "cased.pdf#2"}},
  };
  // The query is the same for each filter: "ldo foo" in any-word mode, whose words stand on page 1
  // of regulators.pdf, on page 1 of its copy and on both pages of cased.pdf. The filter decides
  // which of these remain.
  for (const auto& c : cases) {
    auto req = request("ldo OR foo", MatchMode::AnyWord);
    req.query = "ldo foo";
    req.filters = c.filters;
    auto hits = keyword_search_fresh(conn_, req);
    ASSERT_TRUE(hits) << c.name << ": " << hits.error().message;
    auto n = names(*hits);
    std::sort(n.begin(), n.end());
    EXPECT_EQ(n, c.expected) << c.name;
  }
}

TEST_F(KeywordIndex, DocumentCountsAndWeights) {
  DocCountCache cache;
  // In a pattern the outer list holds the positions and the inner list the alternatives at one
  // position. The third pattern has two positions, the prefix "regul" and the word "rail".
  std::vector<QueryTermPattern> pats(3);
  pats[0].tokens = {{TermAlternative{"regulator", false}}};
  pats[1].tokens = {{TermAlternative{"zzzz", false}}};
  pats[2].tokens = {{TermAlternative{"regul", true}}, {TermAlternative{"rail", false}}};
  ASSERT_TRUE(read_term_doc_counts(conn_, pats, cache));
  // The call above fills in the total, so it can be read once that call has succeeded.
  const float total = static_cast<float>(*cache.total_pages);
  EXPECT_GT(total, 10.0f);
  EXPECT_EQ((cache.counts[{"regulator", false}]), 3);  // two in the file, one in the copy
  // A token that is nowhere in the index is stored with the count 0, so it is not looked up as
  // missing again.
  EXPECT_EQ((cache.counts[{"zzzz", false}]), 0);
  // Its most frequent completion: "regulators", in the file name of four pages.
  EXPECT_EQ((cache.counts[{"regul", true}]), 4);
  // The weight is log((total + 1) / (count + 0.5)), so a rarer word weighs more. With a total of
  // 14 and a count of 3 it is log(15 / 3.5), about 1.46; with a count of 0 it is log(30), about
  // 3.40. The added 0.5 keeps a count of 0 from dividing by zero.
  EXPECT_FLOAT_EQ(pats[0].weight, std::log((total + 1.0f) / 3.5f));
  EXPECT_FLOAT_EQ(pats[1].weight, std::log(2.0f * (total + 1.0f)));
  // The smallest count among the positions.
  EXPECT_EQ((cache.counts[{"rail", false}]), 5);
  // "rail" is on the four pages of volts.pdf and on page 2 of regulators.pdf, so 5; "regul" counts
  // 4. The smaller, 4, gives the divisor 4.5, because a pattern is at least as rare as its rarest
  // position.
  EXPECT_FLOAT_EQ(pats[2].weight, std::log((total + 1.0f) / 4.5f));

  // Counts come from the cache afterwards: a changed cache value is used as is.
  cache.counts[{"regulator", false}] = 0;
  ASSERT_TRUE(read_term_doc_counts(conn_, pats, cache));
  // The index still holds three such pages, so a divisor of 0.5 can come from the altered cache
  // value alone. The weight is worked out anew on each call.
  EXPECT_FLOAT_EQ(pats[0].weight, std::log((total + 1.0f) / 0.5f));
}

TEST(KeywordEmptyIndex, WeighsWithNoPages) {
  marl_testing::SearchFixture fx;
  auto conn = fx.reader();
  DocCountCache cache;
  std::vector<QueryTermPattern> pats(1);
  pats[0].tokens = {{TermAlternative{"x", false}}};
  ASSERT_TRUE(read_term_doc_counts(conn, pats, cache));
  // The total is optional, so this also fails if it was left unset instead of being read as 0.
  EXPECT_EQ(cache.total_pages, 0);
  // Total 0 and count 0 give log(1 / 0.5): finite and positive even with nothing indexed.
  EXPECT_FLOAT_EQ(pats[0].weight, std::log(2.0f));
  auto hits = keyword_search_fresh(conn, request("anything"));
  // No pages is a successful search with an empty list, not a database error.
  ASSERT_TRUE(hits);
  EXPECT_TRUE(hits->empty());
}

TEST(KeywordExpression, WorkedExamples) {
  struct Case {
    const char* name;
    std::string query;
    MatchMode mode;
    std::uint8_t level;
    bool names;
    std::vector<std::string> dismissed;
    std::string expected;
  };
  // A dismissed kind word is searched as plain text, without the tags and figure columns. Its
  // column filter then differs from its neighbour's, so each word gets a filter of its own and the
  // two are joined by AND. Otherwise one filter covers the whole expression, the NOT part
  // included. The star marks a prefix and is absent in exact mode.
  const Case cases[] = {
      {"all words with exclusion", "ldo regulator -switching", MatchMode::AllWords, 2, false, {},
       "{body context chrome tags figure} : ((\"ldo\"* AND \"regulator\"*) NOT (\"switching\"*))"},
      {"any word", "ldo regulator", MatchMode::AnyWord, 2, false, {},
       "{body context chrome tags figure} : (\"ldo\"* OR \"regulator\"*)"},
      {"dismissed kind word", "table layout", MatchMode::AllWords, 2, false, {"facet:table"},
       "({body context chrome} : (\"table\"*)) AND ({body context chrome tags figure} : (\"layout\"*))"},
      {"level 0 with file names", "gate", MatchMode::AllWords, 0, true, {}, "{body file_name} : (\"gate\"*)"},
      {"level 1", "gate", MatchMode::ExactWords, 1, false, {}, "{body context chrome tags} : (\"gate\")"},
  };
  for (const auto& c : cases) {
    auto req = request(c.query, c.mode);
    req.match_file_names = c.names;
    req.dismissed_keys = c.dismissed;
    const auto parsed = parse_query(c.query);
    const auto groups = split_term_groups(parsed, {}, c.dismissed);
    EXPECT_EQ(build_match_expression(req, KindTags{c.level, {}}, groups, parsed.exclusions), c.expected)
        << c.name;
  }

  struct Filter {
    std::uint8_t level;
    bool names, dismissed;
    std::string_view text;
  };
  // Level 1 adds context, chrome and tags to the body, and level 2 adds figure. The file name is a
  // separate switch and keeps its place between chrome and tags. Dismissal takes out tags and
  // figure, so at level 0 it changes nothing.
  const Filter filters[] = {
      {0, false, false, "{body}"},
      {0, true, false, "{body file_name}"},
      {1, false, false, "{body context chrome tags}"},
      {1, true, false, "{body context chrome file_name tags}"},
      {2, false, false, "{body context chrome tags figure}"},
      {2, true, false, "{body context chrome file_name tags figure}"},
      {0, false, true, "{body}"},
      {0, true, true, "{body file_name}"},
      {1, false, true, "{body context chrome}"},
      {2, true, true, "{body context chrome file_name}"},
  };
  for (const auto& f : filters) EXPECT_EQ(column_filter(f.level, f.names, f.dismissed), f.text);
}

TEST(KeywordExpression, PatternsAndPrefixRule) {
  struct Case {
    std::string query;
    MatchMode mode;
    bool prefix;
  };
  // Two letters are a prefix in all-words mode only, three letters in any-word mode too. Exact and
  // vocabulary modes use whole words. A quoted phrase is not a prefix, and neither is the
  // two-character CJK word, which is searched as a phrase of single characters.
  const Case cases[] = {
      {"op", MatchMode::AllWords, true},
      {"op", MatchMode::AnyWord, false},
      {"opa", MatchMode::AnyWord, true},
      {"opamp", MatchMode::ExactWords, false},
      {"opamp", MatchMode::VocabularyExpansion, false},
      {"\"op amp\"", MatchMode::AllWords, false},
      {"\xE7\x94\xB5\xE6\xBA\x90", MatchMode::AllWords, false},
  };
  for (const auto& c : cases) {
    const auto groups = split_term_groups(parse_query(c.query), {}, {});
    const auto pats = groups_to_vocab_terms(groups, c.mode);
    ASSERT_FALSE(pats.empty()) << c.query;
    // The last token of a pattern is the one that may be a prefix.
    EXPECT_EQ(pats.front().tokens.back().front().prefix, c.prefix) << c.query;
    EXPECT_TRUE(pats.front().in_sequence);
    // A neutral weight, as no document counts have been read yet.
    EXPECT_FLOAT_EQ(pats.front().weight, 1.0f);
  }
}

TEST(RankedStatement, RankExpressionsBoostsAndJoins) {
  struct Case {
    const char* name;
    KindTags tags;
    bool filtered;
    std::vector<std::string> contains;
    std::vector<std::string> lacks;
  };
  // The boost applies at level 2 in these cases; level 0 ignores the kind it is given. bm25 is
  // negative and lower is better, so multiplying by 1.3 improves a rank: -2.0 becomes -2.6 with
  // one kind and -3.38 with two. The toc flag sorts before the rank, so flagged rows come after
  // the others however well they match. The inner join to files is there only when a filter needs
  // it.
  const Case cases[] = {
      {"level 0", {0, {"table"}}, false,
       {"bm25(pages_fts) AS rank", "'', '', '', ''", "m.kind IN (3, 5) AS toc",
        "ORDER BY toc ASC, rank ASC, pages_fts.rowid ASC LIMIT ?2 OFFSET ?3",
        "ORDER BY t.toc ASC, t.rank ASC, t.rowid ASC"}, {"CASE", "JOIN files f ON f.id = m.file_id WHERE"}},
      {"level 1", {1, {}}, false, {"bm25(pages_fts, 1.0, 0.6, 0.2, 1.0, 0.5) AS rank", "pages_fts.tags, ''"}, {"CASE"}},
      {"level 2 with two kinds", {2, {"table", "chart"}}, true,
       {"bm25(pages_fts, 1.0, 0.6, 0.2, 1.0, 0.5, 0.7) * CASE WHEN instr(pages_fts.tags, 'table') > 0 THEN 1.3 ELSE 1.0 END"
        " * CASE WHEN instr(pages_fts.tags, 'chart') > 0 THEN 1.3 ELSE 1.0 END AS rank",
        "JOIN files f ON f.id = m.file_id WHERE pages_fts MATCH ?1 AND f.id = ?4", "pages_fts.figure"},
       {}},
  };
  for (const auto& c : cases) {
    SearchFilters f;
    if (c.filtered) f.file_id = 1;
    // Filter parameters are numbered from 4, since ?1 is the match expression, ?2 the limit and ?3
    // the offset.
    const auto sql = build_ranked_sql(c.tags, build_filter_sql(f, 4));
    for (const auto& s : c.contains) EXPECT_NE(sql.find(s), std::string::npos) << c.name << ": " << s;
    for (const auto& s : c.lacks) EXPECT_EQ(sql.find(s), std::string::npos) << c.name << ": " << s;
  }
}

TEST(RankedStatement, BatchSizes) {
  struct Case {
    std::uint32_t limit;
    std::uint8_t level;
    bool names, values, cased;
    std::size_t batch;
  };
  // When each row read can become a hit, the batch is the limit itself: 10 gives 10. File names or
  // a higher column level raise it to at least 500, so 10 gives 500 and 800 stays 800. A value
  // condition or match case fixes it at 500, even for a limit of 900, and further batches make up
  // the rest.
  const Case cases[] = {
      {10, 0, false, false, false, 10}, {10, 0, true, false, false, 500}, {800, 0, true, false, false, 800},
      {10, 2, false, false, false, 500}, {10, 0, false, true, false, 500}, {10, 0, false, false, true, 500},
      {900, 0, false, true, false, 500},
  };
  for (const auto& c : cases) {
    auto req = request("x", MatchMode::AllWords, c.limit);
    req.match_file_names = c.names;
    req.case_sensitive = c.cased;
    EXPECT_EQ(ranked_batch_size(req, KindTags{c.level, {}}, c.values), c.batch) << c.limit;
  }
}

TEST(ValueConditions, Tolerances) {
  auto q = [](double lo, double hi) {
    units::Quantity x;
    x.lo = lo;
    x.hi = hi;
    x.quantity = QuantityKind::Voltage;
    return x;
  };
  auto r = [](ValueRangeKind k, double v, double up = 0) {
    ValueRange x;
    x.kind = k;
    x.value = v;
    x.upper = up;
    x.quantity = QuantityKind::Voltage;
    return x;
  };
  struct Case {
    units::Quantity q;
    ValueRange r;
    bool ok;
  };
  // Below and Above leave out the bound itself, AtMost and AtLeast include it. A span needs only
  // to overlap the range: 3 to 6 meets 5 to 12, 13 to 14 does not.
  const Case cases[] = {
      {q(5, 5), r(ValueRangeKind::Below, 5), false},     {q(4.7, 4.7), r(ValueRangeKind::Below, 5), true},
      {q(5, 5), r(ValueRangeKind::AtMost, 5), true},     {q(5, 5), r(ValueRangeKind::Above, 5), false},
      {q(5, 5), r(ValueRangeKind::AtLeast, 5), true},    {q(3, 6), r(ValueRangeKind::Range, 5, 12), true},
      {q(13, 14), r(ValueRangeKind::Range, 5, 12), false},
  };
  for (const auto& c : cases) EXPECT_EQ(quantity_satisfies(c.q, c.r), c.ok);
  // The number 1 would meet "at least 0"; the case fails because a current is not compared with a
  // voltage.
  auto other = q(1, 1);
  other.quantity = QuantityKind::Current;
  EXPECT_FALSE(quantity_satisfies(other, r(ValueRangeKind::AtLeast, 0)));
}

TEST(RankedQuery, FtsTermForm) {
  // The letter e followed by the combining accent U+0301 becomes the single character U+00E9, so
  // both ways of writing a word give the same term.
  EXPECT_EQ(to_fts_term("e\xCC\x81t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // NFC
  // A zero-width space (U+200B) goes between the two CJK characters, so that the index takes each
  // as a token of its own.
  EXPECT_EQ(to_fts_term("\xE7\x94\xB5\xE6\xBA\x90"), "\xE7\x94\xB5\xE2\x80\x8B\xE6\xBA\x90");
  EXPECT_EQ(to_fts_term("plain"), "plain");
}

TEST_F(KeywordIndex, DatabaseErrorEndsTheSearchWithNoHits) {
  // A hand-written expression with an open quote goes straight to the batch reader, so the error
  // comes from SQLite. It must arrive as an error, not as an empty list.
  auto hits = fetch_ranked_pages(conn_, request("x"), KindTags{2, {}}, "{body} : (\"unterminated",
                                 {}, {}, {});
  ASSERT_FALSE(hits);
  EXPECT_EQ(hits.error().primary_code(), SQLITE_ERROR);
}

// Another thread interrupts the connection while a batch is being stepped.
TEST_F(KeywordIndex, InterruptFromAnotherThreadCancelsCleanly) {
  // The two flags are read and written under the mutex and form a handshake: the search reports
  // that a statement is running, and the other thread reports that it has interrupted it.
  // sqlite3_interrupt does nothing to a statement that starts later, so without this order the
  // test would depend on timing.
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, interrupted = false;
  } gate;
  // The interval of 1 calls the handler as often as SQLite can, so even a very short statement
  // reaches it.
  sqlite3_progress_handler(
      conn_.raw(), 1,
      [](void* p) -> int {
        auto* g = static_cast<Gate*>(p);
        std::unique_lock lock(g->m);
        // Only the first call waits. Waiting releases the mutex, which lets the other thread in
        // while the search stands still in the middle of its statement.
        if (!g->reached) {
          g->reached = true;
          g->cv.notify_all();
          g->cv.wait(lock, [&] { return g->interrupted; });
        }
        return 0;  // the interrupt itself must stop the statement
      },
      &gate);
  std::thread canceller([&] {
    std::unique_lock lock(gate.m);
    gate.cv.wait(lock, [&] { return gate.reached; });
    // The search thread is held in the handler at this point, so the statement is certain to be
    // active. SQLite allows this call from another thread as long as the connection stays open.
    sqlite3_interrupt(conn_.raw());
    gate.interrupted = true;
    gate.cv.notify_all();
  });
  auto hits = keyword_search_fresh(conn_, request("regulator"));
  canceller.join();
  // The handler points at the local gate, so it is removed before the test can leave the function,
  // and therefore before the first ASSERT.
  sqlite3_progress_handler(conn_.raw(), 0, nullptr, nullptr);
  ASSERT_FALSE(hits);
  EXPECT_EQ(hits.error().primary_code(), SQLITE_INTERRUPT);
  // The connection serves the next search.
  auto again = keyword_search_fresh(conn_, request("regulator"));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->empty());
}

TEST(VocabularyExpansion, WorkedExampleAndLimits) {
  marl_testing::SearchFixture fx;
  // "control" is on pages 1 and 4; "loops" is on three pages, "look" on two and "loom" on one. The
  // match expression below lists those three in that order.
  fx.add("v/a.pdf", {"control loops look loom", "loops look", "loops", "loop control", "noise"});
  auto conn = fx.reader();
  const auto req = request("cnotrol loop -noise", MatchMode::VocabularyExpansion);
  auto built = build_expanded_query(conn, req, parse_search(req), KindTags{2, {}});
  ASSERT_TRUE(built);
  // Two layers: the outer one says that the database calls worked, the inner one that there is an
  // expression to run. The inner one is empty when the search cannot match.
  ASSERT_TRUE(*built);
  // The misspelt word is replaced by its neighbour. "loop" is replaced too, although it is indexed
  // on page 4: the typed word itself is not among its alternatives. The excluded word stays as
  // typed.
  EXPECT_EQ((*built)->match,
            "{body context chrome tags figure} : (((\"control\") AND (\"loops\" OR \"look\" OR \"loom\")) NOT (\"noise\"))");
  ASSERT_EQ((*built)->patterns.size(), 2u);
  EXPECT_FALSE((*built)->patterns[0].in_sequence);

  // Words of two and three letters are not expanded; they go in as typed, even though this index
  // holds neither of them.
  auto short_words = build_expanded_query(conn, request("op amp", MatchMode::VocabularyExpansion),
                                          parse_search(request("op amp")), KindTags{2, {}});
  ASSERT_TRUE(short_words && *short_words);
  EXPECT_EQ((*short_words)->match, "{body context chrome tags figure} : (\"op\" AND \"amp\")");

  // A word with no neighbour empties the search; a value condition too.
  auto none = keyword_search_fresh(conn, request("noise", MatchMode::VocabularyExpansion));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto values = keyword_search_fresh(conn, request("control <5V", MatchMode::VocabularyExpansion));
  ASSERT_TRUE(values);
  EXPECT_TRUE(values->empty());

  auto hits = keyword_search_fresh(conn, request("cnotrol", MatchMode::VocabularyExpansion));
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->size(), 2u);

  struct Dist {
    std::u32string a, b;
    std::size_t d;
  };
  // Swapping two adjacent letters is one edit, so "cnotrol" is 1 away from "control". "ca" to
  // "abc" is 3 and not 2, because this distance does not edit the same stretch twice: the swap
  // cannot be combined with an insertion between the swapped letters.
  const Dist dists[] = {{U"cnotrol", U"control", 1}, {U"loop", U"loops", 1}, {U"ca", U"abc", 3},
                        {U"", U"ab", 2},             {U"same", U"same", 0}};
  for (const auto& d : dists) EXPECT_EQ(osa_distance(d.a, d.b), d.d);
}

// An expanded word of several tokens whose tokens stand in different texts
// of the page (the body and the section heading): the match expression
// finds the page by them, so the card does not call the word missing.
TEST(VocabularyExpansion, AWordSplitOverTheBodyAndTheHeadingIsNotMissing) {
  marl_testing::SearchFixture fx;
  marl_testing::SearchFile split;
  split.path = fx.library() / "split.pdf";
  split.pages = {"Measured cross talk between adjacent pairs."};
  // The body holds "cross" and only this heading holds "coupling", while the second file has both
  // side by side in its body. The typed "cros-couplng" is one word of two tokens, each with its
  // own spelling mistake.
  split.outline = {{"Coupling budget", 1, 0}};
  fx.add_file(split);
  fx.add("whole.pdf", {"The cross coupling of the pairs."});
  auto conn = fx.reader();
  auto hits = keyword_search_fresh(conn, request("cros-couplng", MatchMode::VocabularyExpansion));
  ASSERT_TRUE(hits) << hits.error().message;
  ASSERT_EQ(names(*hits).size(), 2u) << ::testing::PrintToString(describe(*hits));
  for (const auto& hit : *hits) EXPECT_TRUE(hit.missing_terms.empty()) << describe(hit);
}

}  // namespace
}  // namespace marl_core::query

namespace marl_core::query {
namespace {

class RankedRows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five pages with the same first line, which makes that line a running header. The number in
    // the next line keeps the bodies different.
    std::vector<std::string> manual;
    for (int i = 1; i <= 5; ++i) {
      manual.push_back("ACME Widget Manual\nChapter text number " + std::to_string(i) +
                       " about mounting brackets and screws.\nMore body lines here.");
    }
    manual_ = fx_.add("manual.pdf", manual);
    marl_testing::SearchFile outlined;
    outlined.path = fx_.library() / "outlined.pdf";
    // Fourteen words, two more than a snippet without a match shows. The next page has the
    // highlight marks in its own text.
    outlined.pages = {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
                      "Marked \xEE\x80\x80text\xEE\x80\x81 with a sprocket inside."};
    // The one heading starts on page 1 and nothing follows it, so its section also covers page 2.
    outlined.outline = {{"Thermal design", 1, 0}};
    fx_.add_file(outlined);
    // The three values lie above 5 V, so a condition of <5V drops each of these pages.
    fx_.add("rails.pdf", {"rail 9 V", "rail 10 V", "rail 11 V"});
    conn_ = fx_.reader();
  }
  marl_testing::SearchFixture fx_;
  db::Connection conn_;
  std::int64_t manual_ = 0;
};

TEST_F(RankedRows, SnippetSourcesAndCollapsedHeaderHits) {
  auto acme = keyword_search_fresh(conn_, request("acme"));
  ASSERT_TRUE(acme) << acme.error().message;
  // Only the running header holds the word: one hit for the file, its first page.
  ASSERT_EQ(acme->size(), 1u);
  EXPECT_EQ(acme->front().page_num, 1);
  EXPECT_NE(acme->front().snippet.find(O + "ACME" + C), std::string::npos) << acme->front().snippet;

  auto thermal = keyword_search_fresh(conn_, request("thermal"));
  ASSERT_TRUE(thermal);
  // The section covers both pages; neither body holds the word.
  ASSERT_EQ(thermal->size(), 2u);
  // The order of the two hits is not fixed here, so the one for page 1 is picked by its number.
  const auto& first = thermal->front().page_num == 1 ? thermal->front() : thermal->back();
  // With no match in the body the snippet is its opening, cut after twelve words with an ellipsis
  // and without marks.
  EXPECT_EQ(first.snippet, "one two three four five six seven eight nine ten eleven twelve\xE2\x80\xA6");
  EXPECT_EQ(first.section, "Thermal design");

  auto marked = keyword_search_fresh(conn_, request("sprocket"));
  ASSERT_TRUE(marked);
  ASSERT_EQ(marked->size(), 1u);
  // Marks that stand in the page's own text are removed, so those in a snippet always mean a
  // highlight. Otherwise "text" would look like a match.
  EXPECT_EQ(marked->front().snippet, "Marked text with a " + O + "sprocket" + C + " inside");
}

// A CJK word is searched as the index segments it: a phrase of one token
// per character. Where it occurs it is one highlighted run, and a page that
// holds it only in its section heading (stored without the separators the
// body has) still holds it: it is not missing, and the page shows its body.
TEST(KeywordCjk, APhraseIsOneRunAndAHeadingHoldsIt) {
  const std::string phrase = "\u6570\u5F0F\u3092\u5782\u76F4\u65B9\u5411\u306B\u63C3\u3048\u308B";
  marl_testing::SearchFixture fx;
  marl_testing::SearchFile doc;
  doc.path = fx.library() / "jshort.pdf";
  doc.pages = {"\u6587\u732E\u3092\u53C2\u7167\u3002\n3.5 " + phrase +
                   "\n\u884C\u5217\u3092\u51FA\u529B\u3059\u308B\u306B\u306F\u3001\u65B9\u5411"
                   "\u3092\u6C7A\u3081\u307E\u3059\u3002",
               "\u884C\u5217\u306E\u4F8B\u3067\u3059\u3002\u6B21\u306E\u7BC0\u3078\u3002"};
  doc.outline = {{phrase, 1, 0}};
  fx.add_file(doc);
  auto conn = fx.reader();
  auto hits = keyword_search_fresh(conn, request(phrase));
  ASSERT_TRUE(hits) << hits.error().message;
  // The order counts: the page with the phrase in its body comes before the one that has it in the
  // heading only.
  ASSERT_EQ(names(*hits), (std::vector<std::string>{"jshort.pdf#1", "jshort.pdf#2"}));
  for (const auto& hit : *hits) {
    SCOPED_TRACE(hit.page_num);
    EXPECT_TRUE(hit.missing_terms.empty()) << ::testing::PrintToString(hit.missing_terms);
    EXPECT_FALSE(hit.snippet.empty());
  }
  const std::string& body_snippet = hits->front().snippet;
  // The phrase is found here in one piece, so the separators that the indexed body has between
  // characters are not in the snippet.
  EXPECT_NE(body_snippet.find(O + phrase + C), std::string::npos) << body_snippet;
  // Counts the first byte of the marks, EE, which none of the page's characters contains. One run
  // gives 2; marking the phrase's eleven characters one by one would give 22.
  EXPECT_EQ(
      std::count_if(body_snippet.begin(), body_snippet.end(), [](char c) { return c == '\xEE'; }),
      2)
      << "one run, opened and closed once: " << body_snippet;
  // The body's opening: its words, first to last, without the full stop after them.
  EXPECT_EQ(hits->back().snippet,
            "\u884C\u5217\u306E\u4F8B\u3067\u3059\u3002\u6B21\u306E\u7BC0\u3078");
}

TEST_F(RankedRows, BatchThatDropsEveryRowStillReportsMoreRows) {
  const auto parsed = parse_query("rail <5V");
  ASSERT_EQ(parsed.ranges.size(), 1u);
  // Batch size 2 at offset 0 reads the pages with two of the three values and drops both. The
  // result tells whether rows remain in the index, not whether hits were kept; a caller that
  // stopped on an empty batch would miss matches further down.
  HitAccumulator acc;
  auto more = run_ranked_query(conn_, request("rail <5V"), KindTags{2, {}}, "{body} : (\"rail\")",
                               {}, parsed.ranges, {}, 2, 0, acc);
  ASSERT_TRUE(more);
  EXPECT_TRUE(*more);
  EXPECT_TRUE(acc.hits.empty());
  // From offset 2 one row is left, fewer than the batch size, which ends the reading.
  more = run_ranked_query(conn_, request("rail <5V"), KindTags{2, {}}, "{body} : (\"rail\")", {},
                          parsed.ranges, {}, 2, 2, acc);
  ASSERT_TRUE(more);
  EXPECT_FALSE(*more);
}

TEST_F(RankedRows, LaterLowerPageReplacesTheCollapsedHitInPlace) {
  HitAccumulator acc;
  SearchHit kept;
  kept.file_id = manual_;
  kept.page_num = 4;
  acc.hits.push_back(kept);
  // Sets up the state an earlier batch would leave: for each file, the page of its collapsed hit
  // and that hit's position in the list, here page 4 at position 0.
  acc.collapsed[manual_] = {4, 0};
  auto more = run_ranked_query(
      conn_, request("acme"), KindTags{2, {}}, "{body context chrome tags figure} : (\"acme\"*)",
      groups_to_vocab_terms(split_term_groups(parse_query("acme"), {}, {}), MatchMode::AllWords),
      {}, {}, 500, 0, acc);
  ASSERT_TRUE(more);
  // Page 1 has taken over the existing entry instead of being appended, so the file keeps one hit
  // and its place in the ranking, and the recorded page moves from 4 to 1.
  ASSERT_EQ(acc.hits.size(), 1u);
  EXPECT_EQ(acc.hits[0].page_num, 1);
  EXPECT_EQ(acc.collapsed[manual_].first, 1);
}

}  // namespace
}  // namespace marl_core::query
