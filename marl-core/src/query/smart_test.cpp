/*
 * Runs smart_search against a small index built for each test and checks the hits, flags, chips
 * and decorations it returns. The fixture writes through SmartIndex and searches through a
 * separate reader connection, whose autocommit state shows whether the search's transaction was
 * ended. Some tests pass an empty ChunkIndex and look at it afterwards to learn whether the
 * meaning list ran. Others break the database, interrupt the search from a second thread, or
 * compare call counters before and after a search.
 */
#include "query/smart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "query/fusion.h"
#include "query/parse.h"
#include "query/smart_test_index.h"
#include "query/term_groups.h"

namespace marl_core::query {
namespace {

using testing::axis_vector;
using ::testing::ElementsAre;
using testing::FileSpec;
using testing::SmartIndex;
using testing::stored_vector;

constexpr std::string_view kModel = "mdbr-leaf-ir-q8";

// Leaves the mode and all other fields at their defaults, so tests set only what they are about.
SearchRequest request_for(std::string query, std::uint32_t limit = 50) {
  SearchRequest r;
  r.query = std::move(query);
  r.limit = limit;
  return r;
}

class SmartSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pages 1 and 2 hold the word "regulator" and page 3 does not, so a keyword search for it
    // cannot return page 3.
    reg_ = idx_.add_file({"/lib/docs/regulator.pdf",
                          {"The linear regulator keeps the output voltage steady under load.",
                           "Thermal design of the regulator package and heat sink.",
                           "Cooking recipes have nothing in common with electronics."},
                          200,
                          4000});
    // Repeats the three page texts and the 4000 of the file above, with another path and 300 in
    // place of 200. The search is expected to treat it as a copy of reg_.
    copy_ = idx_.add_file({"/lib/Downloads/regulator (1).pdf",
                           {"The linear regulator keeps the output voltage steady under load.",
                            "Thermal design of the regulator package and heat sink.",
                            "Cooking recipes have nothing in common with electronics."},
                           300,
                           4000});
    diode_ = idx_.add_file({"/lib/docs/diode.pdf",
                            {"A diode conducts in one direction; the zener diode regulates.",
                             "Capacitor versus resistor behaviour at high frequency."},
                            100,
                            5000,
                            {2}});
    idx_.set_info(reg_, "Design Group", 1546300800, "Linear regulator notes");
    // Meaning: the cooking page of the regulator file is "close" to axis 0.
    idx_.embed(kModel, reg_, 3, {{0, 20, stored_vector(axis_vector(0))}});
    // Lies along another axis, so a query vector on axis 0 has the cooking page as its one close
    // match.
    idx_.embed(kModel, diode_, 1, {{0, 20, stored_vector(axis_vector(9))}});
    // Opened last, when the files, the info and the embeddings are already written.
    reader_ = idx_.open_reader();
  }

  SmartIndex idx_;
  db::Connection reader_;
  std::int64_t reg_ = 0, copy_ = 0, diode_ = 0;
};

TEST_F(SmartSearchTest, KeywordHitsFoldCopiesAndCarryDecorations) {
  auto out = smart_search(reader_, request_for("regulator"), nullptr);
  ASSERT_TRUE(out) << out.error().message;
  // Autocommit is on only outside a transaction, so this shows that the search ended its own.
  EXPECT_TRUE(reader_.is_autocommit());
  ASSERT_FALSE(out->hits.empty());
  for (const auto& h : out->hits) {
    EXPECT_NE(h.file_id, copy_) << "copies fold onto the canonical file";
    EXPECT_TRUE(h.literal);
  }
  EXPECT_EQ(out->hits.front().file_id, reg_);
  // Counts the canonical file together with its copy: one plus one.
  EXPECT_EQ(out->copy_counts.at(reg_), 2u);
  // The year in the citation comes from the seconds value 1546300800 stored in SetUp.
  EXPECT_EQ(out->citations.at(reg_),
            (FileCitation{"Linear regulator notes", "Design Group \u00B7 2019"}));
  EXPECT_TRUE(out->missing_terms.empty());
  EXPECT_FALSE(out->used_expansion);
  // Rank 0 of the all-words list alone.
  EXPECT_FLOAT_EQ(out->hits.front().score, 1.0f / 61.0f);
}

TEST_F(SmartSearchTest, MeaningJoinsTheFusionUnlessCaseSensitive) {
  ChunkIndex index;
  // refresh keeps its default of true, so the search itself has to fill the empty index; the chunk
  // count checked below shows that it did.
  SemanticQuery meaning{&index, std::string(kModel), axis_vector(0)};
  auto out = smart_search(reader_, request_for("regulator"), &meaning);
  ASSERT_TRUE(out) << out.error().message;
  const auto it = std::find_if(out->hits.begin(), out->hits.end(),
                               [&](const SearchHit& h) { return h.page_num == 3; });
  ASSERT_NE(it, out->hits.end()) << "the page found by meaning alone is kept";
  // Not literal, because the page is in neither the all-words list nor the fallback list. It is
  // not weak either, since meaning found it.
  EXPECT_FALSE(it->literal);
  EXPECT_FALSE(it->weak);
  EXPECT_TRUE(it->chunk_range);
  EXPECT_GT(index.chunk_count(), 0u);

  SearchRequest cs = request_for("regulator");
  cs.case_sensitive = true;
  ChunkIndex untouched;
  SemanticQuery meaning2{&untouched, std::string(kModel), axis_vector(0)};
  auto out2 = smart_search(reader_, cs, &meaning2);
  ASSERT_TRUE(out2) << out2.error().message;
  for (const auto& h : out2->hits) EXPECT_NE(h.page_num, 3);
  // The index was handed over but never filled: a case-sensitive request skips the meaning list
  // before touching it.
  EXPECT_TRUE(untouched.model.empty());
}

// Exact words return before meaning is looked at and before chips are built. Folding and copy
// counts still apply, as the last check shows.
TEST_F(SmartSearchTest, ExactWordsModeRunsTheKeywordListAlone) {
  SearchRequest r = request_for("regulator");
  r.mode = MatchMode::ExactWords;
  ChunkIndex index;
  SemanticQuery meaning{&index, std::string(kModel), axis_vector(0)};
  auto out = smart_search(reader_, r, &meaning);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_FALSE(out->hits.empty());
  for (const auto& h : out->hits) {
    EXPECT_TRUE(h.literal);
    EXPECT_NE(h.page_num, 3);
  }
  EXPECT_TRUE(out->chips.empty());
  EXPECT_TRUE(out->expansion_texts.empty());
  EXPECT_TRUE(out->missing_terms.empty());
  EXPECT_FALSE(out->used_expansion);
  EXPECT_TRUE(index.model.empty());
  EXPECT_TRUE(reader_.is_autocommit());
  EXPECT_EQ(out->copy_counts.at(reg_), 2u);
}

TEST_F(SmartSearchTest, MissingTermsWhenNoPageHasAllWords) {
  // No page holds "zenerx", so the all-words list is empty and the any-word list supplies the
  // pages with "regulator". The first hit lacks "zenerx", and so does every other hit.
  auto out = smart_search(reader_, request_for("regulator zenerx"), nullptr);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_FALSE(out->hits.empty());
  EXPECT_THAT(out->missing_terms, ElementsAre("zenerx"));
  // Found by the any-word list only and lacking the rarest word: weak.
  for (const auto& h : out->hits) {
    // The fallback does not run once the any-word list has hits, so nothing makes these pages
    // literal.
    EXPECT_FALSE(h.literal);
    EXPECT_TRUE(h.weak);
  }

  // Page 2 of the regulator file holds both words. The all-words list is then not empty, and no
  // missing terms are worked out.
  auto found = smart_search(reader_, request_for("regulator thermal"), nullptr);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->missing_terms.empty());
}

// A page that holds every word of the query holds them all, though one word
// is the start of another ("cap" and "capacitor") or the query says one word
// again: no hit calls a word missing, none is weak for it, and the search
// does not say a word is missing from every page.
TEST_F(SmartSearchTest, WordsThatMatchTheSameWordAreNotMissing) {
  std::string many;
  // The diode page says "diode" twice, so both the query with three and this one with forty ask
  // for more repeats than the page has.
  for (int i = 0; i < 40; ++i) many += "diode ";
  for (const std::string& query :
       std::vector<std::string>{"capacitor cap", "cap capacitor", "diode diode diode", many}) {
    SCOPED_TRACE(query);
    auto out = smart_search(reader_, request_for(query), nullptr);
    ASSERT_TRUE(out) << out.error().message;
    ASSERT_FALSE(out->hits.empty());
    EXPECT_TRUE(out->missing_terms.empty()) << ::testing::PrintToString(out->missing_terms);
    for (const auto& h : out->hits) {
      // The claim is made only for the file whose pages hold all the words of these queries.
      if (h.file_id != diode_) continue;
      EXPECT_TRUE(h.missing_terms.empty()) << ::testing::PrintToString(h.missing_terms);
      EXPECT_FALSE(h.weak);
    }
  }
}

// The snippet of a page shows every word it can, also where one page word
// shows two query words: only the window on the "cap" after "capacitor"
// reaches "charges" too, and the snippet is that window.
TEST_F(SmartSearchTest, TheSnippetShowsEveryWordAWindowCanHold) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "filler" + std::to_string(i) + " ";
  // Counting words from 0, "capacitor" is word 30, "cap" is 31 and "charges" is 38. From "cap" it
  // is 7 words to "charges", from "capacitor" it is 8, and that one word decides which window
  // reaches it.
  text += "capacitor cap";
  for (int i = 30; i < 36; ++i) text += " filler" + std::to_string(i);
  text += " charges";
  for (int i = 36; i < 60; ++i) text += " filler" + std::to_string(i);
  const auto file = idx_.add_file({"/lib/docs/capacitors.pdf", {text}});
  // Both orders are tried, so the snippet must not depend on which of the overlapping words the
  // query names first.
  for (const std::string query : {"capacitor cap charges", "cap capacitor charges"}) {
    SCOPED_TRACE(query);
    auto out = smart_search(reader_, request_for(query), nullptr);
    ASSERT_TRUE(out) << out.error().message;
    const auto hit = std::find_if(out->hits.begin(), out->hits.end(),
                                  [&](const SearchHit& h) { return h.file_id == file; });
    ASSERT_NE(hit, out->hits.end());
    EXPECT_TRUE(hit->missing_terms.empty()) << ::testing::PrintToString(hit->missing_terms);
    EXPECT_NE(hit->snippet.find("capacitor"), std::string::npos) << hit->snippet;
    EXPECT_NE(hit->snippet.find("charges"), std::string::npos) << hit->snippet;
  }
}

TEST_F(SmartSearchTest, VocabularyExpansionOnlyWhenNothingElseFound) {
  auto out = smart_search(reader_, request_for("regulatr"), nullptr);
  ASSERT_TRUE(out) << out.error().message;
  // The fallback runs only when the other word lists are empty, and no meaning is given here, so
  // hits can come from nowhere else.
  EXPECT_EQ(out->used_expansion, !out->hits.empty());
  EXPECT_TRUE(out->used_expansion) << "a close spelling of an indexed word";
  // The fallback's keys are added to the literal keys, so even hits for a corrected spelling count
  // as literal.
  for (const auto& h : out->hits) EXPECT_TRUE(h.literal);

  // With no word close enough, the fallback also finds nothing. used_expansion stays false,
  // because it reports that the fallback gave hits, not that it was tried.
  auto none = smart_search(reader_, request_for("qqqqqqqq"), nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->hits.empty());
  EXPECT_FALSE(none->used_expansion);
}

TEST_F(SmartSearchTest, RelationChipAndItsDismissal) {
  auto out = smart_search(reader_, request_for("capacitor vs resistor"), nullptr);
  ASSERT_TRUE(out) << out.error().message;
  const auto near = std::find_if(out->chips.begin(), out->chips.end(),
                                 [](const ExplanationChip& c) { return c.key == "near"; });
  ASSERT_NE(near, out->chips.end());
  // The text joins the words of each side around the arrow; the "vs" itself is left out.
  EXPECT_EQ(near->text, "capacitor \u2194 resistor");
  EXPECT_EQ(near->label, "Near");

  SearchRequest dismissed = request_for("capacitor vs resistor");
  // The dismissed key is the chip's own key. The query still reads as a comparison, but the search
  // no longer looks for one.
  dismissed.dismissed_keys = {"near"};
  auto out2 = smart_search(reader_, dismissed, nullptr);
  ASSERT_TRUE(out2);
  for (const auto& c : out2->chips) EXPECT_NE(c.key, "near");
}

TEST_F(SmartSearchTest, LimitCutsTheList) {
  // Two pages in each of the two regulator files hold the word, so there is more than one page for
  // the limit to cut.
  auto out = smart_search(reader_, request_for("regulator", 1), nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->hits.size(), 1u);
}

TEST_F(SmartSearchTest, DatabaseErrorEndsTheSearchWithNothing) {
  // The figures table is gone: decoration fails after every list ran.
  ASSERT_TRUE(idx_.rw().execute_batch("DROP TABLE figures"));
  // The reader is opened after the table was dropped, so it starts from the changed schema.
  auto fresh = idx_.open_reader();
  auto out = smart_search(fresh, request_for("regulator"), nullptr);
  ASSERT_FALSE(out);
  EXPECT_FALSE(out.error().message.empty());
  EXPECT_TRUE(fresh.is_autocommit()) << "the read transaction was ended";
}

TEST_F(SmartSearchTest, InterruptFromAnotherThreadCancelsCleanly) {
  std::mutex m;
  std::condition_variable cv;
  bool running = false;
  bool interrupted = false;
  // SQLite hands its callback one void pointer, and a lambda used as a C function pointer cannot
  // capture. All the shared state therefore travels through this struct.
  struct Gate {
    sqlite3* db;
    std::mutex* m;
    std::condition_variable* cv;
    bool* running;
    bool* interrupted;
  } gate{reader_.raw(), &m, &cv, &running, &interrupted};
  // A progress callback inside the keyword query parks the search until the
  // other thread has interrupted the connection; the running statement then
  // fails with the interrupt.
  sqlite3_progress_handler(
      reader_.raw(), 1,
      [](void* p) -> int {
        auto* g = static_cast<Gate*>(p);
        // Wait for the ranked full-text query: a statement that loops over
        // rows, so it meets the interrupt at its next step.
        bool in_match = false;
        // Walks the connection's prepared statements. A busy one has been stepped but has neither
        // finished nor been reset, so a full-text query that is merely prepared does not count.
        for (sqlite3_stmt* s = sqlite3_next_stmt(g->db, nullptr); s != nullptr;
             s = sqlite3_next_stmt(g->db, s)) {
          const char* sql = sqlite3_sql(s);
          in_match = in_match || (sqlite3_stmt_busy(s) && sql != nullptr &&
                                  std::string_view(sql).find("MATCH") != std::string_view::npos);
        }
        // Zero lets the statement go on. Any other value would make SQLite interrupt the query
        // itself, and the test would no longer show the effect of the other thread's call.
        if (!in_match) return 0;
        std::unique_lock lock(*g->m);
        // The callback is entered again after the wake-up; this lets those calls pass without
        // waiting.
        if (*g->interrupted) return 0;
        *g->running = true;
        g->cv->notify_all();
        // Waiting releases the mutex, which the main thread needs to see running and to set
        // interrupted. The predicate also covers wake-ups without a cause.
        g->cv->wait(lock, [&] { return *g->interrupted; });
        return 0;
      },
      &gate);

  // Written by the search thread and read only after join, so it needs no lock of its own.
  db::DbResult<SearchOutcome> result = std::unexpected(db::DbError{});
  std::thread search([&] { result = smart_search(reader_, request_for("regulator"), nullptr); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return running; });
    // SQLite's interrupt acts on statements that are running at that moment. The search is parked
    // inside one, and the flag that frees it is set only after the interrupt has been made.
    sqlite3_interrupt(reader_.raw());
    interrupted = true;
    cv.notify_all();
  }
  search.join();
  // Removed before the next search, since the handler holds a pointer to gate and through it to
  // this test's locals.
  sqlite3_progress_handler(reader_.raw(), 0, nullptr, nullptr);

  ASSERT_FALSE(result);
  // The interrupt must come through as the search's own error code, not be replaced by a later
  // failure such as the one from ending the transaction.
  EXPECT_EQ(result.error().primary_code(), SQLITE_INTERRUPT);
  EXPECT_TRUE(reader_.is_autocommit());
  // The connection serves the next search.
  auto again = smart_search(reader_, request_for("regulator"), nullptr);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->hits.empty());
}

// Every list, each batch, the relation list, fusion and the decorations read
// the one parse of the query; its words are grouped once, and once more
// without the acronym expansions when the index has some for the query.
TEST_F(SmartSearchTest, ParsesTheQueryOncePerSearch) {
  // Only the "LDO output" case uses this acronym, so it alone expects two groupings; the other
  // queries find no expansion.
  ASSERT_TRUE(idx_.rw().execute(
      "INSERT INTO acronyms(file_id, short, long) VALUES (?1, 'LDO', 'linear regulator')", reg_));
  const auto with = [](std::string query, MatchMode mode, bool case_sensitive) {
    SearchRequest r = request_for(std::move(query));
    r.mode = mode;
    r.case_sensitive = case_sensitive;
    return r;
  };
  const struct {
    const char* name;
    SearchRequest request;
    std::uint64_t groupings;
  } cases[] = {
      {"one word", with("regulator", MatchMode::AllWords, false), 1},
      {"several words", with("regulator thermal design", MatchMode::AllWords, false), 1},
      {"relation", with("capacitor vs resistor", MatchMode::AllWords, false), 1},
      {"spelling fallback", with("regulatr", MatchMode::AllWords, false), 1},
      {"match case", with("Thermal regulator", MatchMode::AllWords, true), 1},
      {"values and exclusions", with("regulator -cooking < 5V", MatchMode::AllWords, false), 1},
      {"exact words", with("linear regulator", MatchMode::ExactWords, false), 1},
      {"acronym", with("LDO output", MatchMode::AllWords, false), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters are running totals, so each case records them first and checks only the
    // difference its own search made.
    const std::uint64_t parses = parse_query_calls();
    const std::uint64_t groupings = split_term_groups_calls();
    auto out = smart_search(reader_, c.request, nullptr);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(parse_query_calls() - parses, 1u);
    EXPECT_EQ(split_term_groups_calls() - groupings, c.groupings);
  }
}

TEST_F(SmartSearchTest, PickRarestQueryTerm) {
  DocCountCache cache;
  auto rare = pick_rarest_query_term(reader_, parse_search(request_for("regulator zener")), cache);
  ASSERT_TRUE(rare);
  ASSERT_TRUE(*rare);
  // "zener" stands on a single page and "regulator" on several, so "zener" has the greater rarity
  // weight.
  EXPECT_EQ(**rare, "zener");
  // An empty query has no terms: the call succeeds, and the optional inside the result is empty.
  auto none = pick_rarest_query_term(reader_, parse_search(request_for("")), cache);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// Builds its own index instead of using the fixture, so exactly one page can match and the hit
// count can be checked as 1.
TEST(SmartSearchPaths, HitsOfNamesThatAreNotUtf8CarryTheExactPath) {
  SmartIndex idx;
  // In UTF-8 the byte E9 must be followed by continuation bytes. Here an "s" and a "." follow it,
  // so the name is not valid UTF-8.
  const std::string raw = "/lib/r\xE9sum\xE9.pdf";
  idx.add_file({raw, {"Impedance matching network design"}});
  auto reader = idx.open_reader();
  ChunkIndex index;
  auto out = smart_search(reader, request_for("impedance"), nullptr);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->hits.size(), 1u);
  // Compares the native bytes, so a path that had its odd bytes replaced or dropped on the way
  // through the index would fail here.
  EXPECT_EQ(out->hits[0].path.path.native(), raw);
}

}  // namespace
}  // namespace marl_core::query
