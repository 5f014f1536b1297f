// The publish step and its closures: the summary and hint wording, weaker
// matches, when the cards are kept, the viewer page after a publish, and the
// generation checks on the UI thread. Real index (searched with the engine's
// own smart search), the real AppWindowApi observed directly.

#include "controller/search/clear_search.h"
#include "controller/search/search_publish.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controller/core/toasts.h"
#include "controller/search/result_handlers.h"
#include "controller/search/search_input_handlers.h"
#include "controller/viewer/viewer_open.h"
#include "query/smart.h"
#include "testing/qt/signal_recorder.h"
#include "testing/search_controller.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using marl_testing::run_until;
using marl_testing::SignalRecorder;
using search_ux::FolderScope;
using search_ux::PdfScope;

TEST(ResultSummary, WordsTheCountsScopeAndSuffixes) {
  query::SearchFilters none;
  query::SearchFilters dated;
  dated.modified_from = 1;
  query::SearchFilters file_only;
  file_only.file_id = 4;
  query::SearchFilters folder_only;
  folder_only.folder = query::FolderScope{"/x", "/x"};
  const PdfScope pump{"pump.pdf", "/d/pump.pdf", "/d/pump.pdf", 4};
  const FolderScope specs{"/d/Specs", "/d/Specs", "Specs"};
  struct Case {
    std::size_t n, f;
    std::optional<search_ux::SearchScope> scope;
    query::SearchFilters filters;
    bool newest, close;
    const char* line;
  };
  const Case cases[] = {
      {1, 1, {}, none, false, false, "1 match in 1 PDF"},
      {2, 1, {}, none, false, false, "2 matches in 1 PDF"},
      {0, 0, {}, none, false, false, "0 matches in 0 PDFs"},
      {5, 2, specs, none, false, false, "5 matches in 2 PDFs \u00B7 Specs"},
      {5, 1, pump, none, false, false, "5 matches in pump.pdf"},
      {4,
       2,
       {},
       dated,
       true,
       true,
       "4 matches in 2 PDFs \u00B7 filtered \u00B7 newest first \u00B7 close spellings"},
      {3, 1, pump, file_only, false, false, "3 matches in pump.pdf"},
      {3, 1, specs, folder_only, false, false, "3 matches in 1 PDF \u00B7 Specs"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(result_summary(c.n, c.f, c.scope, c.filters, c.newest, c.close), c.line) << c.line;
}

TEST(ResultSummary, HintsInTheirOrder) {
  const FolderScope specs{"/d/Specs", "/d/Specs", "Specs"};
  struct Case {
    const char* query;
    std::optional<search_ux::SearchScope> scope;
    const char* hint;
  };
  const Case cases[] = {
      {"-obsolete", {}, "A minus sign only leaves pages out. Add a word to look for."},
      {"-obsolete", specs, "A minus sign only leaves pages out. Add a word to look for."},
      {"3.3..5V", specs, "Nothing in Specs. Search everywhere to look in all your PDFs."},
      {"pump", specs, "Nothing in Specs. Search everywhere to look in all your PDFs."},
      {"3.3..5V",
       {},
       "No page lists a value in that range. Widen it, add a word to narrow the search, or "
       "remove the range."},
      {"zyxwv", {}, "Try fewer or different words, or include file names."},
  };
  for (const auto& c : cases) EXPECT_EQ(empty_result_hint(c.query, c.scope), c.hint) << c.query;
  EXPECT_EQ(result_timing(std::chrono::microseconds(12'999)), "12 ms");
}

// The kinds of change a model announced, each once.
QStringList kinds(const SignalRecorder& recorder) {
  QStringList names = recorder.names();
  names.removeDuplicates();
  return names;
}

class Publishing : public marl_testing::SearchController {
 protected:
  // Seven files that hold "pump", searched with the engine's smart search.
  query::SearchOutcome pump_outcome() {
    auto reader = index_.reader();
    query::SearchRequest request;
    request.query = "pump";
    request.limit = 50;
    auto out = query::smart_search(reader, request, nullptr);
    EXPECT_TRUE(out) << out.error().message;
    return *out;
  }

  void add_pump_files() {
    for (int i = 0; i < 7; ++i)
      index_.add("pump" + std::to_string(i) + ".pdf",
                 {"Pump model " + std::to_string(i) + " ratings", "Pump curves and notes"});
  }

  // Publishes `outcome` for the current generation at `level` and lets
  // the closure run.
  void publish(std::uint8_t level, query::SearchOutcome outcome) {
    const auto generation = h_.search->with([](const SearchState& s) { return s.generation; });
    publish_search_results(h_, level, query::SearchRequest{}, generation,
                           std::chrono::steady_clock::now(), std::move(outcome));
    marl_testing::drain_events();
  }

  void set_query(const char* text) {
    h_.search->with([&](SearchState& s) {
      s.query = text;
      ++s.generation;
    });
  }
};

TEST_F(Publishing, WeakerMatchesAreHiddenUntilShown) {
  add_pump_files();
  start();
  set_query("pump");
  auto outcome = pump_outcome();
  ASSERT_GE(outcome.hits.size(), 7u);
  outcome.hits.resize(7);
  outcome.hits[2].weak = outcome.hits[5].weak = true;

  publish(2, outcome);
  EXPECT_EQ(api_->weaker_hidden_count(), 2);
  std::size_t rows = 0;
  for (const auto& card : api_->result_cards()->rows()) rows += card.pages.size();
  EXPECT_EQ(rows, 5u);
  EXPECT_EQ(h_.search->copy().hits.size(), 5u);

  on_show_weaker_matches(h_);
  EXPECT_EQ(h_.search_trigger->drain(), std::vector<std::uint8_t>{0});
  publish(0, outcome);
  EXPECT_EQ(api_->weaker_hidden_count(), 0);
  rows = 0;
  for (const auto& card : api_->result_cards()->rows()) rows += card.pages.size();
  EXPECT_EQ(rows, 7u);
}

TEST_F(Publishing, AQuietRefreshKeepsEqualCardsAndRebuildsChangedOnes) {
  add_pump_files();
  start();
  set_query("pump");
  const auto outcome = pump_outcome();
  publish(2, outcome);
  ASSERT_TRUE(api_->has_results());

  SignalRecorder cards(*api_->result_cards());
  auto with_chip = outcome;
  with_chip.chips.push_back({"near", "pumps", "Near"});
  publish(0, with_chip);
  EXPECT_TRUE(cards.names().isEmpty()) << cards.names().join(",").toStdString();
  EXPECT_EQ(api_->query_chips()->rows().back().key, "near") << "chips are set";

  // A changed page row changes the card's page rows in place.
  SignalRecorder first_pages(*api_->result_cards()->pages_of(0));
  auto ocr = outcome;
  ocr.hits[0].is_ocr = true;
  publish(0, ocr);
  EXPECT_EQ(kinds(first_pages), QStringList{"dataChanged"}) << "a page with OCR text rebuilds";
  EXPECT_FALSE(cards.names().contains("modelReset")) << cards.names().join(",").toStdString();
  EXPECT_TRUE(api_->result_cards()->rows()[0].pages[0].from_ocr);

  // Other levels always rebuild; equal cards change nothing in the view.
  first_pages.clear();
  auto changed = ocr;
  changed.hits[0].is_ocr = false;
  publish(1, changed);
  EXPECT_EQ(kinds(first_pages), QStringList{"dataChanged"}) << "other levels always rebuild";
  first_pages.clear();
  cards.clear();
  publish(1, changed);
  EXPECT_TRUE(first_pages.names().isEmpty()) << first_pages.names().join(",").toStdString();
  EXPECT_TRUE(cards.names().isEmpty()) << cards.names().join(",").toStdString();
}

TEST_F(Publishing, ANewResultSetUpdatesTheCardsRowByRow) {
  add_pump_files();
  start();
  set_query("pump");
  const auto outcome = pump_outcome();
  ASSERT_GE(outcome.hits.size(), 7u);
  auto few = outcome;
  few.hits.resize(2);
  publish(2, few);
  const std::size_t few_cards = api_->result_cards()->rows().size();

  SignalRecorder all(*api_->result_cards());
  SignalRecorder cards(*api_->result_cards());
  // More files: the rows present before change in place, the others are
  // added at the end in one insert.
  publish(2, outcome);
  const std::size_t many_cards = api_->result_cards()->rows().size();
  ASSERT_GT(many_cards, few_cards);
  EXPECT_EQ(cards.of("rowsInserted").size(), 1u);
  EXPECT_EQ(cards.of("rowsInserted")[0].args.value(1).toInt(), static_cast<int>(few_cards));
  // Fewer files: the extra rows go from the end in one removal.
  cards.clear();
  auto fewer = outcome;
  fewer.hits.erase(fewer.hits.begin(), fewer.hits.end() - 2);
  publish(2, fewer);
  ASSERT_LT(api_->result_cards()->rows().size(), many_cards);
  EXPECT_EQ(cards.of("rowsRemoved").size(), 1u);
  EXPECT_FALSE(cards.of("dataChanged").empty()) << "the first cards show other files";

  // A fold republishes the cards row by row too.
  on_clear_search(h_, *api_);
  set_query("pump");
  publish(2, outcome);
  cards.clear();
  on_toggle_file_locations(h_, *api_, api_->result_cards()->rows()[1].file_id);
  EXPECT_TRUE(api_->result_cards()->rows()[1].collapsed);
  EXPECT_EQ(kinds(cards), QStringList{"dataChanged"});

  for (const char* reset : {"modelAboutToBeReset", "modelReset"})
    EXPECT_TRUE(all.of(reset).empty()) << reset;
}

TEST_F(Publishing, TheViewerPageFollowsTheLevel) {
  add_pump_files();
  start();
  set_query("pump");
  const auto outcome = pump_outcome();
  ASSERT_GE(outcome.hits.size(), 3u);
  const auto first = outcome.hits[0];
  const auto third = outcome.hits[2];
  auto shown = [&] {
    auto page = take_viewer_side_page(h_, 0);
    return page ? std::pair(page->file_id, page->page) : std::pair<std::int64_t, int>(-1, -1);
  };
  auto show = [&](const query::SearchHit& hit) {
    ViewerPageRequest r;
    r.path = hit.path.path;
    r.file_id = hit.file_id;
    r.page = hit.page_num;
    open_page_in_viewer(h_, *api_, 0, r);
  };

  publish(0, outcome);
  EXPECT_EQ(shown(), std::pair(first.file_id, first.page_num)) << "an empty side opens";

  show(third);
  publish(0, outcome);
  EXPECT_EQ(shown(), std::pair(third.file_id, third.page_num)) << "a refresh keeps the page";
  publish(1, outcome);
  EXPECT_EQ(shown(), std::pair(third.file_id, third.page_num)) << "still a hit: kept";
  auto without_third = outcome;
  without_third.hits.erase(without_third.hits.begin() + 2);
  publish(1, without_third);
  EXPECT_EQ(shown(), std::pair(first.file_id, first.page_num)) << "gone: the first hit";
  show(third);
  publish(0, without_third);
  EXPECT_EQ(shown(), std::pair(third.file_id, third.page_num)) << "a refresh never moves it";
  publish(2, outcome);
  EXPECT_EQ(shown(), std::pair(first.file_id, first.page_num)) << "a submit opens the first";

  // A side opened from a pin that waits for its file (id -1) shows the
  // same page as the hit: a change of options keeps it, and the side takes
  // the file's id from the results, so that the window, which compares the
  // ids it holds, marks the hit's row and card.
  auto waiting = third;
  waiting.file_id = -1;
  show(waiting);
  marl_testing::drain_events();
  ASSERT_EQ(api_->side(0)->file_id(), -1);
  publish(1, outcome);
  EXPECT_EQ(shown(), std::pair(third.file_id, third.page_num)) << "the hit's page: kept, with its id";
  marl_testing::drain_events();
  EXPECT_EQ(api_->side(0)->file_id(), static_cast<int>(third.file_id));
  // A side that waits for a file the results do not list keeps waiting.
  auto elsewhere = third;
  elsewhere.file_id = -1;
  elsewhere.path = marl_core::paths::make_path_key(third.path.path.parent_path() / "other.pdf");
  show(elsewhere);
  publish(0, outcome);
  EXPECT_EQ(take_viewer_side_page(h_, 0)->file_id, -1);

  show(third);
  publish(2, query::SearchOutcome{});
  EXPECT_EQ(shown(), std::pair(third.file_id, third.page_num)) << "nothing found: kept";
  EXPECT_FALSE(api_->has_results());
  EXPECT_EQ(api_->result_summary(), "0 matches in 0 PDFs");
  EXPECT_EQ(api_->empty_result_hint(), "Try fewer or different words, or include file names.");
}

TEST_F(Publishing, StaleResultsAndIndicatorsChangeNothing) {
  add_pump_files();
  start();
  set_query("pump");
  const auto outcome = pump_outcome();
  const auto generation = h_.search->copy().generation;

  // A closure posted before the user typed on is dropped on the UI thread.
  publish_search_results(h_, 2, {}, generation, std::chrono::steady_clock::now(), outcome);
  set_query("pumps");
  marl_testing::drain_events();
  EXPECT_FALSE(api_->has_results());
  EXPECT_TRUE(api_->result_cards()->rows().empty());

  // A run past its search when the user typed publishes nothing at all
  // (the first publish above passed its check and stored its hits).
  h_.search->with([](SearchState& s) { s.forget_results(); });
  publish_search_results(h_, 2, {}, generation, std::chrono::steady_clock::now(), outcome);
  EXPECT_TRUE(h_.search->copy().hits.empty());

  // "Refining…" is cleared only by the current generation.
  const auto current = h_.search->copy().generation;
  post_refining_state(h_, current, true);
  marl_testing::drain_events();
  ASSERT_TRUE(api_->refining());
  post_refining_state(h_, generation, false);
  marl_testing::drain_events();
  EXPECT_TRUE(api_->refining()) << "an older run cannot clear it";
  publish(2, outcome);  // for `current`
  EXPECT_FALSE(api_->refining());
  EXPECT_TRUE(api_->has_results());

  post_refining_state(h_, current, true);
  post_clear_search_results(h_, generation);
  marl_testing::drain_events();
  EXPECT_TRUE(api_->refining());
  EXPECT_TRUE(api_->has_results()) << "an old clearing leaves the cards";
  post_clear_search_results(h_, current);
  marl_testing::drain_events();
  EXPECT_FALSE(api_->refining());
  EXPECT_FALSE(api_->has_results());
  EXPECT_TRUE(api_->result_cards()->rows().empty());
}

// The results area trusts a no-result state only for the text it was
// published for: every publish names its text, a stale one names none, and
// clearing the search forgets it.
TEST_F(Publishing, APublishNamesTheTextItWasFor) {
  add_pump_files();
  start();
  set_query("pump");
  const auto outcome = pump_outcome();
  publish(2, outcome);
  EXPECT_EQ(api_->published_query_text(), "pump");

  set_query("pumpz");
  publish(2, query::SearchOutcome{});
  EXPECT_FALSE(api_->has_results());
  EXPECT_EQ(api_->published_query_text(), "pumpz") << "an empty result names its text too";

  const auto generation = h_.search->copy().generation;
  publish_search_results(h_, 2, {}, generation, std::chrono::steady_clock::now(), outcome);
  set_query("pumps");
  marl_testing::drain_events();
  EXPECT_EQ(api_->published_query_text(), "pumpz") << "a stale result names nothing";

  clear_search(h_, *api_);
  EXPECT_EQ(api_->published_query_text(), "");
}

}  // namespace
}  // namespace marlpdf::controller
