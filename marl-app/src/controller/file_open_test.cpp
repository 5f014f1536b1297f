// Completions reaching the search field, and what opening a hit or a file
// hands on: the viewer's focus or text, and the picker of a file's copies.

#include "controller/file_open.h"

#include <gtest/gtest.h>

#include "controller/completions.h"
#include "testing/search_controller.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace query = marl_core::query;
using marl_testing::run_until;

// Adds nothing to SearchController; the name only groups these tests.
class OpeningAndCompletions : public marl_testing::SearchController {};

TEST_F(OpeningAndCompletions, ACompletionIsShownOnlyForTheTextStillInTheField) {
  api_->write_query_text(QStringLiteral("pump"));
  // The completion belongs to "pum" but the field has moved on to "pump", so neither the suffix
  // nor the base may be written.
  show_completions(*api_, "pum", std::string("p"));
  EXPECT_EQ(api_->completion_suffix(), "") << "typed past";
  EXPECT_EQ(api_->completion_base(), "");

  api_->write_query_text(QString::fromUtf8("10 \u00B5"));
  // The micro sign takes two bytes in UTF-8, so a length counted in bytes would give 5 here
  // instead of 4.
  show_completions(*api_, "10 \u00B5", std::string("F"));
  EXPECT_EQ(api_->completion_base_length(), 4) << "UTF-16 units: \u00B5 is one";
  EXPECT_EQ(api_->completion_suffix(), "F");

  show_completions(*api_, "10 \u00B5", std::nullopt);
  EXPECT_EQ(api_->completion_suffix(), "") << "none clears the suffix";
  EXPECT_EQ(api_->completion_base(), QString::fromUtf8("10 \u00B5"));
}

TEST_F(OpeningAndCompletions, AnOlderLookupPostsNothing) {
  index_.add("pumps.pdf", {"Pumping stations and pumps"});
  start();
  // The field matches the lookup's text, so a check against the field alone would let a completion
  // through; only the state, already at "pump", can stop it.
  h_.search->with([](SearchState& s) { s.query = "pump"; });
  api_->write_query_text(QStringLiteral("pum"));  // the field still shows the older text
  suggest_completions_task(h_, "pum");            // the state has moved on: no lookup
  h_.runtime->shutdown();
  marl_testing::drain_events();
  EXPECT_EQ(api_->completion_base(), "");
}

TEST_F(OpeningAndCompletions, TheViewerGetsAFiguresRectangleOrASnippetOfThreeWords) {
  struct Case {
    const char* snippet;
    std::optional<std::string> text;
  };
  // Three words are the least that is passed on. The second case also loses its match marks and
  // ellipsis, and its runs of spaces shrink to one.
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

  // The snippet stays set on the hit, so the empty highlight text below shows that the figure
  // takes precedence over it.
  hit.figure = query::FigureMatch{"chart", "Pump curve", {0.1f, 0.2f, 0.5f, 0.6f}};
  auto figure = hit_page_request(hit);
  ASSERT_TRUE(figure.focus_rect);
  EXPECT_EQ(*figure.focus_rect, (marl_core::records::NormRect{0.1f, 0.2f, 0.5f, 0.6f}));
  EXPECT_FALSE(figure.highlight_text) << "a figure passes no snippet";
}

TEST_F(OpeningAndCompletions, TwoCopiesOpenThePicker) {
  start();
  const std::vector<std::filesystem::path> copies = {"/data/a/pump.pdf", "/data/b/pump.pdf"};
  // Both paths end in the same file name, so the row is checked by its full path; the second row
  // also shows that the given order is kept.
  show_opened_file(h_, *api_, copies, copies[0], 0, true);
  EXPECT_TRUE(api_->duplicate_picker_visible());
  EXPECT_EQ(api_->duplicate_page(), 1) << "page 1 when none was given";
  EXPECT_TRUE(api_->duplicate_reveal());
  ASSERT_EQ(api_->duplicate_copies()->rows().size(), 2u);
  EXPECT_EQ(api_->duplicate_copies()->rows()[1].path, "/data/b/pump.pdf");
}

}  // namespace
}  // namespace marlpdf::controller
