// Completions reaching the search field, and what opening a hit or a file
// hands on: the viewer's focus or text, and the picker of a file's copies.

#include "controller/library/file_open.h"

#include <gtest/gtest.h>

#include "appdata/user_files.h"
#include "controller/core/ui_paths.h"
#include "controller/search/completions.h"
#include "controller/search/search_input_handlers.h"
#include "paths/path_key.h"
#include "testing/log_capture.h"
#include "testing/search_controller.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using marl_testing::run_until;

// The window, the handle, the index and the home folder used below are inherited. Tests that need
// the running controller call start() themselves; the first and third do without it.
class OpeningAndCompletions : public marl_testing::SearchController {};

TEST_F(OpeningAndCompletions, ACompletionIsShownOnlyForTheTextStillInTheField) {
  api_->write_query_text(QStringLiteral("pump"));
  // The answer for "pum" comes back when the field already reads "pump". Taking its "p" would
  // offer "pumpp", so neither the suffix nor the base may change.
  show_completions(*api_, "pum", std::string("p"));
  EXPECT_EQ(api_->completion_suffix(), "") << "typed past";
  EXPECT_EQ(api_->completion_base(), "");

  api_->write_query_text(QString::fromUtf8("10 \u00B5"));
  show_completions(*api_, "10 \u00B5", std::string("F"));
  // The base is "1", "0", a space and the micro sign: four UTF-16 units but five UTF-8 bytes, so a
  // length taken from the std::string would be one too many.
  EXPECT_EQ(api_->completion_base_length(), 4) << "UTF-16 units: \u00B5 is one";
  EXPECT_EQ(api_->completion_suffix(), "F");

  // An empty answer still counts as an answer for this text: the suffix goes, while the base stays
  // at the text it was looked up for.
  show_completions(*api_, "10 \u00B5", std::nullopt);
  EXPECT_EQ(api_->completion_suffix(), "") << "none clears the suffix";
  EXPECT_EQ(api_->completion_base(), QString::fromUtf8("10 \u00B5"));
}

TEST_F(OpeningAndCompletions, AnOlderLookupPostsNothing) {
  index_.add("pumps.pdf", {"Pumping stations and pumps"});
  start();
  // Field and lookup agree on "pum", so the field check seen in the first test would let the
  // answer through. Only the query held in the search state differs, which makes this a test of
  // the task's own check.
  h_.search->with([](SearchState& s) { s.query = "pump"; });
  api_->write_query_text(QStringLiteral("pum"));  // the field still shows the older text
  suggest_completions_task(h_, "pum");            // the state has moved on: no lookup
  // The base is read only after the pool has shut down and the posted events have been drained.
  // Checked straight after the call, it could be empty merely because an answer was still on its
  // way.
  h_.runtime->shutdown();
  marl_testing::drain_events();
  EXPECT_EQ(api_->completion_base(), "");
}

TEST_F(OpeningAndCompletions, TheViewerGetsAFiguresRectangleOrASnippetOfThreeWords) {
  struct Case {
    const char* snippet;
    std::optional<std::string> text;
  };
  // The second case loses its two markers and the ellipsis, and its runs of blanks shrink to one,
  // leaving exactly three words, the fewest that pass. The first case is one word short.
  const Case cases[] = {
      {"two words", std::nullopt},
      {"\uE000output\uE001  voltage   range\u2026", std::string("output voltage range")},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(viewer_snippet_text(c.snippet), c.text) << c.snippet;

  query::SearchHit hit;
  hit.file_id = 3;
  hit.page_num = 4;
  hit.snippet = "the pump curve at full speed";
  auto plain = hit_page_request(hit);
  EXPECT_EQ(plain.page, 4);
  EXPECT_EQ(plain.highlight_text, std::string("the pump curve at full speed"));
  EXPECT_FALSE(plain.focus_rect);

  // The snippet set above stays on the hit, so the missing text below shows that the figure takes
  // precedence, not that there was no text to pass.
  hit.figure = query::FigureMatch{"chart", "Pump curve", {0.1f, 0.2f, 0.5f, 0.6f}};
  auto figure = hit_page_request(hit);
  // An ASSERT rather than an EXPECT, because the next line dereferences the optional.
  ASSERT_TRUE(figure.focus_rect);
  EXPECT_EQ(*figure.focus_rect, (marl_core::records::NormRect{0.1f, 0.2f, 0.5f, 0.6f}));
  EXPECT_FALSE(figure.highlight_text) << "a figure passes no snippet";
}

TEST_F(OpeningAndCompletions, TwoCopiesOpenThePicker) {
  start();
  const std::vector<std::filesystem::path> copies = {"/data/a/pump.pdf", "/data/b/pump.pdf"};
  // The copies are handed over directly, so no lookup is involved. Page 0 stands for no page
  // given, and the reveal flag has to survive in the picker until a copy is chosen.
  show_opened_file(h_, *api_, copies, copies[0], 0, true);
  EXPECT_TRUE(api_->duplicate_picker_visible());
  EXPECT_EQ(api_->duplicate_page(), 1) << "page 1 when none was given";
  EXPECT_TRUE(api_->duplicate_reveal());
  ASSERT_EQ(api_->duplicate_copies()->rows().size(), 2u);
  EXPECT_EQ(api_->duplicate_copies()->rows()[1].path, "/data/b/pump.pdf");
}

TEST_F(OpeningAndCompletions, APathNotIndexedOpensDirectly) {
  marl_testing::TempDir bin;
  // PATH names only the temporary directory, so the "evince" found there is the stub that records
  // its arguments, and no installed reader starts.
  home_.env().set("PATH", bin.path().string());
  const std::filesystem::path evince = marl_testing::write_stub_program(bin.path(), "evince");
  index_.add("indexed.pdf", {"Pump curve"});
  start();
  // The index holds another file, so the lookup has something to search and still finds no copy of
  // this one. The test writes nothing at this path; only the arguments passed on matter.
  const std::filesystem::path elsewhere = home_.path() / "elsewhere.pdf";
  open_file_task(h_, elsewhere, 3, false);
  // The lookup posts the opening back to this thread.
  ASSERT_TRUE(run_until([&] { return marl_testing::recorded_argv(evince).has_value(); }));
  EXPECT_EQ(marl_testing::recorded_argv(evince),
            (std::vector<std::string>{"-i", "3", elsewhere.string()}));
  EXPECT_FALSE(api_->duplicate_picker_visible());
}

TEST_F(OpeningAndCompletions, AHitOpensOnTheActiveSideOfCompareMode) {
  start();
  query::SearchHit hit;
  hit.file_id = 3;
  hit.page_num = 4;
  hit.path = marl_core::paths::make_path_key("/d/pump.pdf");
  hit.file_name = "pump.pdf";
  api_->write_compare_mode(true);
  api_->write_active_side(1);
  open_result_in_viewer(h_, *api_, hit);
  EXPECT_EQ(api_->right_side()->record().page, 4);
  EXPECT_EQ(api_->right_side()->record().file_id, 3);
  // A file id of -1 is what a side holds before anything has been opened on it.
  EXPECT_EQ(api_->left_side()->record().file_id, -1) << "side 0 is left alone";

  api_->write_compare_mode(false);  // single mode shows side 0 whatever was active
  hit.page_num = 5;
  open_result_in_viewer(h_, *api_, hit);
  EXPECT_EQ(api_->left_side()->record().page, 5);
}

TEST_F(OpeningAndCompletions, ALibraryRowNoLongerIndexedSaysSoAndStays) {
  start();
  const std::filesystem::path gone = home_.library() / "gone.pdf";
  // The row is put into the list in memory without indexing its file, which is the state left
  // behind when a PDF drops out of the index.
  h_.library->with([&](marl_core::appdata::Library& lib) { lib.history = {gone}; });
  open_library_file_task(h_, gone);
  EXPECT_TRUE(
      run_until([&] { return api_->toast_text() == "That PDF is no longer in the index"; }));
  // The toast shows that the lookup's answer has been handled, so the history and the side can be
  // checked now without waiting again.
  EXPECT_EQ(h_.library->copy().history, std::vector<std::filesystem::path>{gone});
  EXPECT_EQ(api_->left_side()->record().file_id, -1);
}

TEST_F(OpeningAndCompletions, ANameThatIsNotUtf8RoundTripsThroughACardAndOpens) {
  marl_testing::TempDir bin;
  home_.env().set("PATH", bin.path().string());
  const std::filesystem::path evince = marl_testing::write_stub_program(bin.path(), "evince");
  // Latin-1 bytes: neither is valid UTF-8.
  const std::string name = "caf\xe9 \xff pump.pdf";
  // The search word stands only on the second page, which is where the "2" in the reader's
  // arguments comes from.
  marl_testing::LibraryPdf pdf{name, {}};
  pdf.doc.pages = {marl_testing::text_page({"Title page"}),
                   marl_testing::text_page({"Peristaltic pump tubing"})};
  ASSERT_EQ(home_.index_library({pdf}), 1);
  start();
  start_search_loop();
  api_->write_query_text(QStringLiteral("peristaltic"));
  on_query_edited(h_, api_->query_text());
  on_submit_query(h_, *api_);
  ASSERT_TRUE(run_until([&] { return api_->has_results(); }));

  ASSERT_EQ(api_->result_cards()->rows().size(), 1u);
  const ui::CardRow card = api_->result_cards()->rows()[0];
  // Each invalid byte becomes its own U+FFFD, so the title can no longer tell which bytes the name
  // had. The file must therefore be opened through the card's path, never its title.
  EXPECT_EQ(card.title, QString::fromUtf8("caf\uFFFD \uFFFD pump.pdf")) << "shown with U+FFFD";
  ASSERT_EQ(card.pages.size(), 1u);
  const std::filesystem::path back = path_from_ui(card.pages[0].path);
  EXPECT_EQ(back, home_.library() / name) << "the card's path rebuilds the exact bytes";

  // Both captures start before the file is opened, since the save it triggers runs on the pool and
  // could log at any point after that.
  marl_testing::LogCapture saving("marl_core::appdata");
  marl_testing::LogCapture library_log("marlpdf::controller::library");
  open_file_task(h_, back, card.pages[0].page, false);
  ASSERT_TRUE(run_until([&] { return marl_testing::recorded_argv(evince).has_value(); }));
  EXPECT_EQ(marl_testing::recorded_argv(evince),
            (std::vector<std::string>{"-i", "2", (home_.library() / name).string()}));

  // The opened file joins the history, in memory and in library.json, byte
  // for byte, so it is still there after a restart.
  const std::vector<std::filesystem::path> want{back};
  // The file on disk is polled because the save is queued; the list in memory alone would not show
  // that the bytes survived being written and read back.
  EXPECT_TRUE(
      run_until([&] { return marl_core::appdata::load_library(home_.dirs()).history == want; }));
  EXPECT_TRUE(saving.lines().empty());
  EXPECT_EQ(library_log.count("warning failed to save library"), 0);
  EXPECT_EQ(h_.library->copy().history, want);
}

}  // namespace
}  // namespace marlpdf::controller
