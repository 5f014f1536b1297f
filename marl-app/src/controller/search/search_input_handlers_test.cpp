// The search input handlers against the real interface object and, where
// they reach it, a real index and the real settings file.

#include "controller/search/search_input_handlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "controller/search/date_windows.h"
#include "controller/search/search_run.h"
#include "testing/controller_tasks.h"
#include "testing/qt/signal_recorder.h"
#include "testing/search_controller.h"
#include "testing/window_callbacks.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using marl_testing::run_until;
using marl_testing::SignalRecorder;
using marl_testing::window_callbacks;
using ui::AppWindowApi;

// The tests call the handlers directly and then look at three places: the search state, the
// window's properties and signals, and the levels waiting in search_trigger. Files and settings
// that a test needs are put in place before start().
class SearchInput : public marl_testing::SearchController {
 protected:
  std::uint64_t generation() { return h_.search->copy().generation; }
  // The selection the window was asked to show last.
  std::pair<int, int> selection(const SignalRecorder& recorder) {
    // No case expects -2, so a handler that never asks for the focus fails the comparison instead
    // of matching by chance. Requests other than FocusSearchField are ignored.
    std::pair<int, int> last{-2, -2};
    for (const auto& e : recorder.of("window_request"))
      if (e.args[0].toInt() == AppWindowApi::FocusSearchField)
        last = {e.args[1].toInt(), e.args[2].toInt()};
    return last;
  }
};

// Covers the text, the selection and whether a search follows for each kind of example, including
// an unknown kind, which leaves the text alone but still moves the caret to its end.
TEST_F(SearchInput, ExampleChips) {
  start();
  struct Case {
    const char* before;
    const char* kind;
    const char* after;
    std::pair<int, int> selected;  // UTF-16 units
    bool searched;
  };
  // The selection covers the part to be replaced by the user: in `pump <= 50mA` units 8 to 12 are
  // `50mA`, without the operator. For `phrase` and `exclude` it is an empty range, the caret where
  // the words go. In `µF 3.3..5V` the range starts at unit 3 although it is byte 4, since µ takes
  // two bytes.
  const Case cases[] = {
      {"", "range", "3.3..5V", {0, 7}, true},
      {"pump  \t", "range", "pump 3.3..5V", {5, 12}, true},
      {"µF", "range", "µF 3.3..5V", {3, 10}, true},
      {"pump", "atmost", "pump <= 50mA", {8, 12}, true},
      {"pump", "phrase", "pump \"\"", {6, 6}, false},
      {"pump ", "exclude", "pump -", {6, 6}, false},
      {"pump ", "unknown", "pump ", {5, 5}, false},
      {"", "phrase", "\"\"", {1, 1}, false},
      {"pump  ", "phrase", "pump \"\"", {6, 6}, false},
      {"", "exclude", "-", {1, 1}, false},
      {"-", "exclude", "- -", {3, 3}, false},
      // Five UTF-16 units but six bytes before the space.
      {"pompé", "phrase", "pompé \"\"", {7, 7}, false},
  };
  for (const auto& c : cases) {
    api_->write_query_text(QString::fromUtf8(c.before));
    // Created after the query text is set, so that it holds only the signals the handler causes.
    SignalRecorder recorder(*api_);
    on_apply_example_chip(h_, *api_, c.kind);
    EXPECT_EQ(api_->query_text(), QString::fromUtf8(c.after)) << c.kind;
    EXPECT_EQ(selection(recorder), c.selected) << c.kind << " on " << c.before;
    // The lists are compared in order: the edit must arrive before the submit, and the history is
    // saved last. An unfinished example such as an empty phrase stops after the edit.
    const QStringList searched = {"query_edited", "submit_query", "save_search_history"};
    EXPECT_EQ(window_callbacks(recorder), c.searched ? searched : QStringList{"query_edited"})
        << c.kind;
  }
}

// Each case either changes the query and clears the fields, or shows an error and changes nothing
// else.
TEST_F(SearchInput, ValueFilter) {
  start();
  struct Case {
    const char* min;
    const char* max;
    const char* unit;
    const char* query;  // after, "" when refused
    const char* error;
    const char* before = "pump ";
  };
  const char* unit_message = "Add a unit, like V, mA, kΩ, MHz, µF or °C";
  // The unit is checked before the numbers: `x` without a unit asks for the unit, and only with
  // `V` does it complain about the number. White space around a field is dropped, a decimal comma
  // passes through, and a minimum above the maximum is accepted as typed.
  const Case cases[] = {
      {"3.3", "5", "V", "pump 3.3..5V", ""},
      {"", "50", "mA", "pump <=50mA", ""},
      {"3.3", "", "V", "pump >=3.3V", ""},
      {"3.3", "5", "", "", unit_message},
      {"", "", "", "", unit_message},
      {"x", "5", "", "", unit_message},
      {"x", "5", "V", "", "Enter numbers, like 3.3 and 5"},
      {"", "", "V", "", "Enter a minimum, a maximum, or both"},
      {"3.3", "5", "V", "3.3..5V", "", ""},
      {"3.3", "5", "V", "pump 3.3..5V", "", "pump  "},
      {"5", "3.3", "V", "pump 5..3.3V", ""},
      {" 3.3 ", "5", " V", "pump 3.3..5V", ""},
      {"3,3", "5", "V", "pump 3,3..5V", ""},
      {"3", "", "", "", unit_message},
      {"3", "", "furlong", "", "Unknown unit “furlong” — try V, mA, kΩ, MHz, µF or °C"},
      {"abc", "", "V", "", "Enter numbers, like 3.3 and 5"},
  };
  for (const auto& c : cases) {
    api_->write_query_text(QString::fromUtf8(c.before));
    api_->write_value_min_text(c.min);
    api_->write_value_max_text(c.max);
    api_->write_value_unit_text(c.unit);
    // A leftover message, so that the accepted cases prove it is cleared and the refused ones that
    // it is replaced.
    api_->write_value_filter_error("old");
    SignalRecorder recorder(*api_);
    on_edit_value_filter(h_, *api_, c.min, c.max, c.unit);
    if (*c.query != '\0') {
      EXPECT_EQ(api_->query_text(), QString::fromUtf8(c.query));
      EXPECT_EQ(api_->value_min_text(), "");
      EXPECT_EQ(api_->value_max_text(), "");
      EXPECT_EQ(api_->value_unit_text(), "");
      EXPECT_EQ(api_->value_filter_error(), "");
      EXPECT_TRUE(window_callbacks(recorder).contains("submit_query")) << c.query;
      // The caret goes behind the appended range with nothing selected, so both ends equal the
      // text's length in UTF-16 units.
      const int end = static_cast<int>(api_->query_text().size());
      EXPECT_EQ(selection(recorder), std::pair(end, end));
    } else {
      EXPECT_EQ(api_->value_filter_error(), QString::fromUtf8(c.error)) << c.min << c.max << c.unit;
      EXPECT_EQ(api_->query_text(), QString::fromUtf8(c.before));
      EXPECT_EQ(api_->value_min_text(), c.min) << "the fields keep what was typed";
      EXPECT_TRUE(window_callbacks(recorder).isEmpty());
    }
  }
}

// Runs the same edit handler with an unchanged text, then with a new one, and checks which parts
// of the state survive each.
TEST_F(SearchInput, EditingKeepsPerTextStateOnlyForTheSameText) {
  start();
  // Writes the fields directly and raises no generation, so the counts below come from the handler
  // alone. Card 4 is expanded and card 5 folded, to tell the two sets apart after the edit.
  auto seed = [&] {
    h_.search->with([](SearchState& s) {
      s.query = "pump";
      s.show_weaker_matches = true;
      s.dismissed_keys = {"near"};
      s.highlight_terms = {"pumps"};
      s.expanded_cards = {4};
      s.collapsed_cards = {5};
    });
  };
  seed();
  auto before = generation();
  on_query_edited(h_, "pump");
  SearchState s = h_.search->copy();
  EXPECT_EQ(s.generation, before + 1) << "the same text still raises the generation";
  EXPECT_TRUE(s.show_weaker_matches);
  EXPECT_EQ(s.dismissed_keys, std::vector<std::string>{"near"});
  EXPECT_EQ(s.highlight_terms, std::vector<std::string>{"pumps"});
  EXPECT_TRUE(s.expanded_cards.contains(4));

  // From here the text differs from the seeded `pump`, so everything tied to the old text must go.
  on_query_edited(h_, "pumps -old");
  s = h_.search->copy();
  EXPECT_EQ(s.query, "pumps -old");
  EXPECT_FALSE(s.show_weaker_matches);
  EXPECT_TRUE(s.dismissed_keys.empty());
  EXPECT_TRUE(s.highlight_terms.empty());
  EXPECT_TRUE(s.expanded_cards.empty());
  EXPECT_TRUE(s.collapsed_cards.contains(5)) << "folded cards outlive the text";
  EXPECT_EQ(api_->query_chips()->rows().size(), 1u);
  EXPECT_FALSE(api_->query_blank());
  EXPECT_TRUE(h_.search_trigger->drain().empty()) << "an edit sends no trigger";
  // The text is not empty, but it holds nothing to search for.
  on_query_edited(h_, "  ");
  EXPECT_TRUE(api_->query_blank());
}

TEST_F(SearchInput, SubmitTakesTheWindowsText) {
  start();
  // The state and the window disagree on purpose, to show which of them the submit takes.
  h_.search->with([](SearchState& s) { s.query = "stale"; });
  api_->write_query_text("pump");
  const auto before = generation();
  on_submit_query(h_, *api_);
  EXPECT_EQ(h_.search->copy().query, "pump");
  EXPECT_EQ(generation(), before + 1);
  EXPECT_EQ(h_.search_trigger->drain(), std::vector<std::uint8_t>{2});
}

// A text longer than a search takes is cut before a word: "alpha" pasted
// twenty thousand times searched for the "a" of the last one cut in two.
TEST_F(SearchInput, ALongTextIsSearchedInWholeWords) {
  start();
  std::string pasted;
  // 20,000 times 6 characters makes 120,000, well beyond kMaxFieldQueryChars.
  for (int i = 0; i < 20000; ++i) pasted += "alpha ";
  const QString text = QString::fromStdString(pasted);
  on_query_edited(h_, text);
  std::string query = h_.search->copy().query;
  EXPECT_LE(query.size(), kMaxFieldQueryChars);
  EXPECT_TRUE(query.ends_with(" alpha")) << query.substr(query.size() - 12);
  // Whole words with single spaces between them and none at the end take 6n - 1 bytes, which
  // leaves 5. A trailing space would leave 0, and a lone `a` of a cut word 1.
  EXPECT_EQ(query.size() % 6, 5u);

  // The submit reads the window's full text again, so it has to make the same cut itself.
  api_->write_query_text(text);
  on_submit_query(h_, *api_);
  query = h_.search->copy().query;
  EXPECT_TRUE(query.ends_with(" alpha")) << query.substr(query.size() - 12);
  EXPECT_EQ(query.size() % 6, 5u);
}

TEST_F(SearchInput, ChipsDismissTheirKeyOrRemoveTheirWords) {
  start();
  api_->write_query_text("pump \"output voltage\"");
  // Row 0 has no key, so it stands for words of the query; row 1 has one, so it can only be
  // dismissed.
  api_->query_chips()->set_rows({{"", "Phrase", "output voltage", false},
                                 {"also:low dropout", "Also", "low dropout", false}});
  const auto before = generation();
  // The second click finds the key already kept: the list still holds it once, but both clicks
  // raise the generation and send a trigger.
  for (int i = 0; i < 2; ++i) on_toggle_query_term(h_, *api_, 1);
  EXPECT_EQ(h_.search->copy().dismissed_keys, std::vector<std::string>{"also:low dropout"});
  EXPECT_EQ(generation(), before + 2);
  EXPECT_EQ(h_.search_trigger->drain(), (std::vector<std::uint8_t>{1, 1}));

  SignalRecorder recorder(*api_);
  // Removing `"output voltage"` also takes the space before it. The change goes through the
  // window, so it shows up as callbacks rather than as a new dismissed key.
  on_toggle_query_term(h_, *api_, 0);
  EXPECT_EQ(api_->query_text(), "pump");
  EXPECT_TRUE(window_callbacks(recorder).contains("submit_query"));
  recorder.clear();
  // -1 is turned away at once; 7 lies beyond both the rows and the chips of the remaining query
  // `pump`. Neither may reach the window.
  for (int index : {-1, 7}) on_toggle_query_term(h_, *api_, index);
  EXPECT_TRUE(recorder.names().isEmpty());
}

TEST_F(SearchInput, OptionsChangeTheStateAtOnceAndTheSettingsInTheBackground) {
  home_.write_settings();
  start();
  // Pointers to members let one loop check that each handler changes its own pair of state field
  // and setting.
  struct Case {
    void (*handler)(const ControllerHandle&, bool);
    bool SearchState::*field;
    bool marl_core::appdata::AppSettings::*setting;
  };
  const Case cases[] = {
      {on_toggle_exact_words, &SearchState::exact_words,
       &marl_core::appdata::AppSettings::exact_words},
      {on_toggle_match_case, &SearchState::case_sensitive,
       &marl_core::appdata::AppSettings::case_sensitive},
      {on_toggle_include_file_names, &SearchState::match_file_names,
       &marl_core::appdata::AppSettings::match_filename},
  };
  for (const auto& c : cases) {
    const auto before = generation();
    c.handler(h_, true);
    // Read right after the call, without waiting for the pool: the state must not depend on the
    // save.
    EXPECT_TRUE(h_.search->copy().*c.field);
    EXPECT_EQ(generation(), before + 1);
    std::vector<std::uint8_t> sent;
    // The trigger comes from the task pool, so the test polls for it. Draining removes what it
    // returns, hence the levels are gathered in `sent` across the polls.
    ASSERT_TRUE(run_until([&] {
      for (auto level : h_.search_trigger->drain()) sent.push_back(level);
      return !sent.empty();
    }));
    EXPECT_EQ(sent, std::vector<std::uint8_t>{1});
    // Read from the file only after the trigger was seen, so a save that came later than its
    // trigger could fail here.
    EXPECT_TRUE(marl_core::appdata::load_settings(home_.dirs()).*c.setting)
        << "stored before the trigger";
  }
}

// Actions fired back to back are saved in their order: the file holds the
// last one, whichever pool thread is free first.
TEST_F(SearchInput, SavesLandInTheOrderOfTheActions) {
  home_.write_settings();
  start();
  // The history is saved through the window's signal below, which does nothing until the handlers
  // are connected.
  connect_handlers();
  for (int round = 0; round < 10; ++round) {
    // While a change is being applied the next ones queue up behind it.
    {
      // Held only for this inner block. Eight changes pile up meanwhile and are then free to run
      // together, which is when a wrong order would show.
      std::lock_guard busy(*h_.apply_lock);
      // i runs from 0 to 6, so the last call has i = 6 and switches the option on; any other call
      // landing last with an odd i would leave it off.
      for (int i = 0; i < 7; ++i) on_toggle_match_case(h_, i % 2 == 0);
      // Alternates between rounds, so a value left over from the round before never passes.
      on_toggle_exact_words(h_, round % 2 == 0);
    }
    const std::vector<std::string> queries = {"alpha", "bravo", "charlie", "delta", "echo"};
    for (const auto& q : queries) {
      // The handler takes the query at the moment of the signal, so changing it for the next one
      // does not alter the records already queued.
      h_.search->with([&](SearchState& s) { s.query = q; });
      emit api_->save_search_history();
    }
    // Saves and the list shown are both finished in the background, so neither can be compared
    // before the pool has settled.
    marl_testing::settle_pool(h_);
    const auto stored = marl_core::appdata::load_settings(home_.dirs());
    EXPECT_TRUE(stored.case_sensitive) << "round " << round;
    EXPECT_EQ(stored.exact_words, round % 2 == 0) << "round " << round;
    // The same five queries return in each round: an older equal entry moves to the front instead
    // of appearing twice, so the list is `echo` down to `alpha` every time.
    const std::vector<std::string> newest_first(queries.rbegin(), queries.rend());
    EXPECT_EQ(marl_core::appdata::load_search_history(home_.dirs()).patterns, newest_first)
        << "round " << round;
    std::vector<QString> shown;
    for (const auto& q : newest_first) shown.push_back(QString::fromStdString(q));
    EXPECT_EQ(api_->recent_searches()->rows(), shown) << "round " << round;
    // Empties the queue of this round's option triggers before the next round.
    marl_testing::drain_triggers(*h_.search_trigger);
  }
}

TEST_F(SearchInput, RefineChoicesBecomeFiltersOfTheSearch) {
  struct File {
    const char* name;
    std::int64_t size;
    int pages;
  };
  // The sizes lie on both sides of each size bound and the page counts on both sides of 100. The
  // two long files are 5000 bytes, so they also belong to size choice 1.
  const File files[] = {{"s1.pdf", 1'048'575, 1},  {"s2.pdf", 1'048'576, 1},
                        {"s3.pdf", 10'485'760, 1}, {"s4.pdf", 10'485'761, 1},
                        {"p100.pdf", 5000, 100},   {"p101.pdf", 5000, 101}};
  for (const auto& f : files) {
    marl_testing::SearchFile file;
    file.path = index_.library() / f.name;
    file.size = f.size;
    // Every page holds the searched word, so only the filters decide which files are found.
    for (int p = 0; p < f.pages; ++p) file.pages.push_back("pump page");
    index_.add_file(file);
  }
  start();
  struct Case {
    int pages, size;
    std::vector<std::string> found;
  };
  // With pages choice 2 the one-page files drop out below 11 and `p101.pdf` above 100, which
  // leaves `p100.pdf` alone.
  const Case cases[] = {
      {0, 1, {"p100.pdf", "p101.pdf", "s1.pdf"}},
      {0, 2, {"s2.pdf", "s3.pdf"}},
      {0, 3, {"s4.pdf"}},
      {3, 0, {"p101.pdf"}},
      {2, 0, {"p100.pdf"}},
  };
  for (const auto& c : cases) {
    api_->write_pages_filter(c.pages);
    api_->write_size_filter(c.size);
    api_->write_author_filter("  ");
    api_->write_sort_order(0);
    h_.search->with([](SearchState& s) { s.query = "pump"; });
    on_apply_refine_filters(h_, *api_);
    // Takes the trigger out of the queue; the search is then run by hand with the same level, on
    // this thread.
    EXPECT_EQ(h_.search_trigger->drain(), std::vector<std::uint8_t>{1});
    EXPECT_FALSE(h_.search->copy().filters.author) << "white space is no author";
    run_search(h_, 1);
    // The cards reach the window through its event queue, so they are read only after the events
    // have run.
    marl_testing::drain_events();
    std::vector<std::string> found;
    for (const auto& card : api_->result_cards()->rows()) found.push_back(card.title.toStdString());
    // Sorted by name because the order of the results is not what is tested here.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << c.pages << "/" << c.size;
  }
  api_->write_sort_order(1);
  on_apply_refine_filters(h_, *api_);
  EXPECT_TRUE(h_.search->copy().newest_first);
}

TEST_F(SearchInput, RefineFiltersOfTheChoices) {
  // A fixed time keeps the result independent of the clock; no window or index is needed, so
  // start() is not called.
  const std::int64_t now = 1'700'000'000;
  const auto none = refine_filters(0, 0, 0, 0, "", now);
  EXPECT_FALSE(none.modified_from || none.created_from || none.pages_min || none.pages_max ||
               none.size_min || none.size_max || none.author || none.file_id || none.folder);
  const auto f = refine_filters(1, 4, 1, 0, " Ann ", now);
  // Compared with the function itself instead of a fixed number, so the test holds in any time
  // zone.
  EXPECT_EQ(f.modified_from, local_date_window_start(1, now));
  EXPECT_EQ(f.created_from, local_date_window_start(4, now));
  EXPECT_EQ(f.pages_min, 1u);
  EXPECT_EQ(f.pages_max, 10u);
  EXPECT_EQ(f.author, "Ann");
  // 9 is no known choice and must act like 0, setting no bound.
  EXPECT_FALSE(refine_filters(9, 9, 9, 9, "", now).size_min);
}

TEST_F(SearchInput, ShowingWeakerMatchesIsAQuietRefresh) {
  start();
  const auto before = generation();
  on_show_weaker_matches(h_);
  EXPECT_TRUE(h_.search->copy().show_weaker_matches);
  // An unchanged generation means that a search already running is not interrupted, and level 0
  // asks only for a refresh.
  EXPECT_EQ(generation(), before);
  EXPECT_EQ(h_.search_trigger->drain(), std::vector<std::uint8_t>{0});
}

}  // namespace
}  // namespace marlpdf::controller
