// Search runs on a real index: the request a run builds, staleness while a
// search is parked inside SQLite, the interrupt and its one retry, and that
// no handler waits for a search.

#include "controller/search/clear_search.h"
#include "controller/search/search_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "controller/search/result_handlers.h"
#include "controller/search/search_input_handlers.h"
#include "controller/viewer/viewer_open.h"
#include "testing/qt/signal_recorder.h"
#include "testing/search_controller.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using marl_testing::run_until;
using marl_testing::SignalRecorder;

// Parks statements on the search connection: a statement whose SQL holds
// `marker` waits inside SQLite (in the progress handler) until released,
// as many times as armed. A statement parked at its last check would finish
// before it met an interrupt, so a test that interrupts says so on release:
// the statement then ends with the interrupt, as at its next check.
class Gate {
 public:
  Gate(IndexDbReader& db, std::string marker) : reader_(db), marker_(std::move(marker)) {
    db_ = db.with([](marl_core::db::Connection& c) { return c.raw(); });
    sqlite3_progress_handler(db_, 1, &Gate::on_progress, this);
  }
  // The search loop may still be inside a statement on the connection (the
  // handlers queued further searches): the handler is taken away under the
  // reader's lock, so no statement calls into a gate that is gone.
  ~Gate() {
    release_all();
    reader_.with([&](marl_core::db::Connection&) {
      sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    });
  }

  void arm(int times = 1) {
    std::lock_guard lock(m_);
    armed_ += times;
  }
  // Waits until a statement is parked.
  bool wait_parked() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return parked_; });
  }
  void release(bool interrupted = false) {
    std::lock_guard lock(m_);
    parked_ = false;
    interrupted_ = interrupted;
    cv_.notify_all();
  }
  void release_all() {
    std::lock_guard lock(m_);
    armed_ = 0;
    parked_ = false;
    cv_.notify_all();
  }
  int parks() {
    std::lock_guard lock(m_);
    return parks_;
  }

 private:
  static int on_progress(void* self) { return static_cast<Gate*>(self)->progress(); }
  int progress() {
    bool matched = false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s)) {
      const char* sql = sqlite3_sql(s);
      matched = matched || (sqlite3_stmt_busy(s) && sql &&
                            std::string_view(sql).find(marker_) != std::string_view::npos);
    }
    if (!matched) return 0;
    std::unique_lock lock(m_);
    if (armed_ == 0 || parked_) return 0;
    --armed_;
    ++parks_;
    parked_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return !parked_; });
    return std::exchange(interrupted_, false) ? 1 : 0;
  }

  IndexDbReader& reader_;
  sqlite3* db_ = nullptr;
  std::string marker_;
  std::mutex m_;
  std::condition_variable cv_;
  int armed_ = 0;
  int parks_ = 0;
  bool parked_ = false;
  bool interrupted_ = false;
};

// A text only the keyword lists' statements hold: the collecting full-text
// query of a search without filters (the completions query the full-text
// table too, but not this way).
constexpr const char* kRankedQuery = "MATCH ?1 AND";

class SearchRuns : public marl_testing::SearchController {
 protected:
  void add_files() {
    index_.add("alpha.pdf", {"Alpha regulator notes", "Alpha second page"});
    index_.add("beta.pdf", {"Beta regulator notes"});
    index_.add("gamma.pdf", {"Gamma sensor notes"});
  }
  // The file names of the cards on screen.
  std::vector<std::string> card_titles() {
    std::vector<std::string> titles;
    for (const auto& card : api_->result_cards()->rows())
      titles.push_back(card.title.toStdString());
    return titles;
  }
  void type_and_submit(const char* text) {
    api_->write_query_text(QString::fromUtf8(text));
    on_query_edited(h_, api_->query_text());
    on_submit_query(h_, *api_);
  }
};

TEST_F(SearchRuns, TheRequestCarriesTheStateAndTheScope) {
  SearchState s;
  s.query = "pump";
  s.limit = 0;
  s.case_sensitive = true;
  s.exact_words = true;
  s.match_file_names = true;
  s.dismissed_keys = {"also:x"};
  s.filters.author = "Ann";
  s.filters.file_id = 9;  // the refine filters never carry one; the scope decides
  s.generation = 12;
  s.newest_first = true;
  s.search_profile = marl_core::appdata::SearchProfile::Articles;
  SearchSnapshot snap = snapshot_search(s);
  EXPECT_EQ(snap.request.query, "pump");
  EXPECT_EQ(snap.request.limit, 1u) << "at least one";
  EXPECT_TRUE(snap.request.case_sensitive);
  EXPECT_TRUE(snap.request.match_file_names);
  EXPECT_EQ(snap.request.mode, query::MatchMode::ExactWords);
  EXPECT_EQ(snap.request.dismissed_keys, std::vector<std::string>{"also:x"});
  EXPECT_EQ(snap.request.filters.author, "Ann");
  EXPECT_EQ(snap.generation, 12u);
  EXPECT_TRUE(snap.newest_first);
  EXPECT_TRUE(snap.articles_profile);

  s.scope = search_ux::PdfScope{"a.pdf", "/d/a.pdf", "/d/a.pdf", 42};
  EXPECT_EQ(snapshot_search(s).request.filters.file_id, 42);
  s.scope = search_ux::FolderScope{"/d/Specs", "/d/Specs", "Specs"};
  s.exact_words = false;
  s.limit = 500;
  snap = snapshot_search(s);
  ASSERT_TRUE(snap.request.filters.folder);
  EXPECT_EQ(snap.request.filters.folder->path_key, "/d/Specs");
  EXPECT_EQ(snap.request.mode, query::MatchMode::AllWords);
  EXPECT_EQ(snap.request.limit, 500u);
}

// "Search in this PDF" on a side opened from a pin that waits for its
// file (id -1): the search looks the file up by its path, finds its pages,
// and the scope keeps the id it found.
TEST_F(SearchRuns, ThisPdfOfASideWaitingForItsIdSearchesThatFile) {
  const std::int64_t alpha = index_.add("alpha.pdf", {"Alpha regulator notes", "Alpha page"});
  index_.add("beta.pdf", {"Beta regulator notes"});
  start();
  start_search_loop();
  type_and_submit("regulator");
  ASSERT_TRUE(run_until([&] { return api_->result_summary().startsWith("2 matches in 2 PDFs"); }))
      << api_->result_summary().toStdString();

  ViewerPageRequest waiting;
  waiting.path = index_.library() / "alpha.pdf";
  waiting.file_name = "alpha.pdf";
  waiting.page = 1;
  open_page_in_viewer(h_, *api_, 0, waiting);
  on_search_in_open_pdf(h_, *api_);
  ASSERT_EQ(api_->scope_kind(), 1);
  EXPECT_TRUE(run_until([&] { return api_->result_summary().startsWith("1 match in alpha.pdf"); }))
      << api_->result_summary().toStdString();
  EXPECT_TRUE(run_until([&] {
    return api_->scope_file_id() == static_cast<int>(static_cast<std::uint32_t>(alpha));
  }));
  EXPECT_EQ(take_viewer_side_page(h_, 0)->page, 1) << "the side still shows its page";
}

TEST_F(SearchRuns, MeaningOnlyForPlainWords) {
  struct Case {
    const char* query;
    bool case_sensitive, exact, applies;
  };
  const Case cases[] = {
      {"output voltage", false, false, true},      {"voltage", false, false, false},
      {"\"output voltage\"", false, false, false}, {"voltage -ripple", false, false, false},
      {"supply 3.3..5V", false, false, false},     {"output voltage", true, false, false},
      {"output voltage", false, true, false},
  };
  for (const auto& c : cases) {
    query::SearchRequest r;
    r.query = c.query;
    r.case_sensitive = c.case_sensitive;
    r.mode = c.exact ? query::MatchMode::ExactWords : query::MatchMode::AllWords;
    EXPECT_EQ(meaning_applies(r), c.applies) << c.query;
  }
}

TEST_F(SearchRuns, AnEmptyQueryClearsTheResults) {
  add_files();
  start();
  start_search_loop();
  type_and_submit("regulator");
  ASSERT_TRUE(run_until([&] { return api_->has_results(); }));
  type_and_submit("   ");
  ASSERT_TRUE(run_until([&] { return !api_->has_results(); }));
  EXPECT_TRUE(api_->result_cards()->rows().empty());
  EXPECT_EQ(api_->result_summary(), "");
  EXPECT_TRUE(h_.search->copy().hits.empty());
}

TEST_F(SearchRuns, ANewerSubmitInterruptsTheOlderSearch) {
  add_files();
  start();
  Gate gate(*h_.search_db, kRankedQuery);
  start_search_loop();
  SignalRecorder cards(*api_->result_cards());
  gate.arm();
  type_and_submit("alpha");
  ASSERT_TRUE(gate.wait_parked());
  type_and_submit("beta");  // raises the generation: the parked search is interrupted
  gate.release(true);
  ASSERT_TRUE(run_until([&] { return api_->has_results(); }));
  EXPECT_THAT(card_titles(), ::testing::ElementsAre("beta.pdf"));
  // One publish, beta's: its cards arrive in one insert into the empty list.
  EXPECT_EQ(cards.of("rowsInserted").size(), 1u) << "the older search published nothing";
  EXPECT_TRUE(cards.of("dataChanged").empty()) << cards.names().join(",").toStdString();
  EXPECT_EQ(api_->toast_serial(), 0) << "and ended silently";
}

TEST_F(SearchRuns, ARunPastItsSearchWhenTheUserTypesPublishesNothing) {
  add_files();
  start();
  Gate gate(*h_.search_db, "p.chrome");  // the publish step's read
  start_search_loop();
  gate.arm();
  type_and_submit("alpha");
  ASSERT_TRUE(gate.wait_parked());
  api_->write_query_text("alphab");
  on_query_edited(h_, api_->query_text());  // no trigger: the delay has not ended
  gate.release();
  h_.search_trigger->close();
  loop_.join();
  marl_testing::drain_events();
  EXPECT_FALSE(api_->has_results());
  EXPECT_TRUE(h_.search->copy().hits.empty());
}

TEST_F(SearchRuns, ARefreshDuringARunOfItsGenerationWaitsAndInterruptsNothing) {
  add_files();
  start();
  Gate gate(*h_.search_db, kRankedQuery);
  std::mutex m;
  std::vector<std::pair<std::uint8_t, std::uint64_t>> runs;
  start_search_loop([&](std::uint8_t level) {
    {
      std::lock_guard lock(m);
      runs.emplace_back(level, h_.search->copy().generation);
    }
    run_search(h_, level);
  });
  gate.arm();
  type_and_submit("regulator");
  ASSERT_TRUE(gate.wait_parked());
  on_show_weaker_matches(h_);  // level 0, no new generation
  gate.release();
  ASSERT_TRUE(run_until([&] {
    std::lock_guard lock(m);
    return runs.size() == 2;
  }));
  h_.search_trigger->close();
  loop_.join();
  marl_testing::drain_events();
  EXPECT_EQ(runs[0].first, 2);
  EXPECT_EQ(runs[1].first, 0);
  EXPECT_EQ(runs[0].second, runs[1].second);
  EXPECT_TRUE(api_->has_results()) << "the first run was not interrupted";
  EXPECT_THAT(card_titles(), ::testing::ElementsAre("alpha.pdf", "beta.pdf"));
}

TEST_F(SearchRuns, InterruptsAndTheOneRetry) {
  add_files();
  start();
  struct Case {
    const char* name;
    const char* query;  // one per case: the index keeps the rows a search read
    int interrupts;     // how many parked searches are interrupted
    bool bump;          // a newer query is stored before the first interrupt
    bool outcome;       // the call ends with an outcome
  };
  const Case cases[] = {
      {"not meant for this run: one retry", "regulator", 1, false, true},
      {"twice: no publish", "notes", 2, false, false},
      {"overtaken: no retry", "sensor", 1, true, false},
  };
  for (const auto& c : cases) {
    query::SearchRequest request;
    request.query = c.query;
    request.limit = 10;
    Gate gate(*h_.search_db, kRankedQuery);
    gate.arm(c.interrupts);
    const auto generation = h_.search->with([](SearchState& s) { return ++s.generation; });
    SearchAttempt attempt;
    std::jthread run(
        [&] { attempt = run_keyword_search_with_retry(h_, generation, request, std::nullopt); });
    for (int i = 0; i < c.interrupts; ++i) {
      ASSERT_TRUE(gate.wait_parked()) << c.name;
      EXPECT_EQ(h_.running_generation->load(), generation) << c.name;
      if (c.bump && i == 0)
        h_.search->with([&](SearchState& s) { bump_search_generation(h_, s); });
      else
        h_.search_interrupt->interrupt(0);  // meant for no search of this run
      gate.release(true);
    }
    run.join();
    EXPECT_EQ(std::holds_alternative<query::SearchOutcome>(attempt), c.outcome) << c.name;
    EXPECT_EQ(std::holds_alternative<SearchInterrupted>(attempt), !c.outcome) << c.name;
    EXPECT_EQ(gate.parks(), c.interrupts) << c.name;
    EXPECT_EQ(h_.running_generation->load(), 0u) << c.name;
    // The connection serves the next search.
    const auto next = run_keyword_search_with_retry(h_, generation, request, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<query::SearchOutcome>(next)) << c.name;
    EXPECT_FALSE(std::get<query::SearchOutcome>(next).hits.empty()) << c.name;
  }
}

TEST_F(SearchRuns, NoHandlerWaitsForAParkedSearch) {
  add_files();
  start();
  connect_handlers();
  Gate gate(*h_.search_db, kRankedQuery);
  start_search_loop();
  gate.arm();
  api_->run_search_for_text("regulator");
  ASSERT_TRUE(gate.wait_parked());
  // Every callback of the search side returns while the search connection
  // is held by the parked search.
  api_->set_search_text_and_search("regulator notes");
  api_->submit_search();
  emit api_->save_search_history();
  emit api_->apply_example_chip("range");
  emit api_->edit_value_filter("3.3", "5", "V");
  emit api_->toggle_query_term(0);
  emit api_->toggle_exact_words(true);
  emit api_->toggle_match_case(true);
  emit api_->toggle_include_file_names(true);
  emit api_->apply_refine_filters();
  emit api_->show_weaker_matches();
  emit api_->search_in_hit_pdf(1);
  emit api_->search_in_hit_folder(1);
  emit api_->search_in_open_pdf();
  emit api_->clear_scope();
  emit api_->open_page_hit(1, 1);
  emit api_->step_match(1);
  emit api_->expand_card(1);
  emit api_->toggle_file_locations(1);
  emit api_->clear_search();
  marl_testing::drain_events();
  gate.release_all();
}

}  // namespace
}  // namespace marlpdf::controller
