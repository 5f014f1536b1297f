// Searching in the running application, end to end: the real window on a
// temporary home whose generated PDFs the real workers index at the start.
// Words typed with key events give result cards, the summary line and the
// chips; a second word typed quickly shows only its own results; the next
// match opens its page on the viewer side; the search narrows to one PDF;
// the clear button empties the field and the results.
//
// The result cards, their menu and the viewer's match navigator are drawn by
// later parts of the window; where one of them is missing, the test fires the
// callback that component fires (step_match, search_in_hit_pdf) on the
// window's interface object, as the component would.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <string>
#include <string_view>

#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::run_until;
using marl_testing::SignalRecorder;

// guide.pdf has "relay" on pages 2 and 3, notes.pdf on page 1; only
// tubing.pdf has "pump". No file name holds either word.
std::vector<marl_testing::LibraryPdf> relay_library() {
  using marl_testing::text_page;
  std::vector<marl_testing::LibraryPdf> pdfs(3);
  pdfs[0].name = "guide.pdf";
  pdfs[0].doc.pages = {text_page({"Introduction"}), text_page({"Relay coil voltage"}),
                       text_page({"Relay contact rating"})};
  pdfs[1].name = "notes.pdf";
  pdfs[1].doc.pages = {text_page({"Solid state relay notes"})};
  pdfs[2].name = "tubing.pdf";
  pdfs[2].doc.pages = {text_page({"Peristaltic pump tubing"})};
  return pdfs;
}

void type_word(QQuickWindow& window, std::string_view word) {
  // Qt 6.4 types strings into widgets only: one key click per letter, well
  // inside the pause after which a search starts.
  for (const char letter : word) QTest::keyClick(&window, letter, {}, 30);
}

QStringList card_titles(const ui::AppWindowApi& api) {
  QStringList titles;
  for (const auto& card : api.result_cards()->rows()) titles << card.title;
  return titles;
}



TEST(SearchResults, TypedWordsGiveCardsThenNextMatchNarrowingAndClear) {
  marl_testing::GuiHome home;
  ASSERT_EQ(quiet_home_with(home, relay_library()), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    QQuickItem* field = wait_for_search_field(window);
    ASSERT_NE(field, nullptr);

    // A word and an exclusion: the card, the summary line and the chip of
    // the exclusion (a plain word has none).
    type_word(window, "pump -seal");
    ASSERT_TRUE(run_until([&] { return api.has_results(); }));
    EXPECT_EQ(card_titles(api), QStringList{"tubing.pdf"});
    EXPECT_EQ(api.result_summary(), "1 match in 1 PDF");
    ASSERT_EQ(api.query_chips()->rows().size(), 1u);
    EXPECT_TRUE(api.query_chips()->rows()[0].text.contains("seal"))
        << api.query_chips()->rows()[0].text.toStdString();

    // A second word typed over it: only its results ever reach the cards.
    QStringList summaries;
    QObject watcher;
    QObject::connect(&api, &ui::AppWindowApi::result_summary_changed, &watcher,
                     [&] { summaries << api.result_summary(); });
    SignalRecorder recorder(api);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    type_word(window, "relay");
    ASSERT_TRUE(run_until([&] { return api.result_summary() == "3 matches in 2 PDFs"; }))
        << api.result_summary().toStdString();
    EXPECT_TRUE(api.query_chips()->rows().empty());
    QTest::qWait(400);
    EXPECT_EQ(recorder.of("submit_query").size(), 1u) << "one search for the typed word";
    QStringList titles = card_titles(api);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"guide.pdf", "notes.pdf"}));
    summaries.removeAll(QString());
    EXPECT_EQ(summaries, QStringList{"3 matches in 2 PDFs"}) << summaries.join(" | ").toStdString();

    // The listed pages one after the other on side 0.
    std::vector<std::pair<int, int>> listed;
    int notes = -1;
    for (const auto& card : api.result_cards()->rows()) {
      if (card.title == "notes.pdf") notes = card.file_id;
      for (const auto& row : card.pages) listed.emplace_back(row.file_id, row.page);
    }
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      // The submitted search opened its first hit; each next match the one after.
      if (i > 0) emit api.step_match(1);
      const auto [file, page] = listed[i];
      ASSERT_TRUE(run_until([&] {
        const auto side = api.left_side()->record();
        return side.file_id == file && side.page == page;
      })) << "row "
          << i;
    }

    // "Search in this PDF" on the notes card: the same word, that PDF only.
    emit api.search_in_hit_pdf(notes);
    ASSERT_TRUE(run_until([&] { return api.result_summary() == "1 match in notes.pdf"; }))
        << api.result_summary().toStdString();
    EXPECT_EQ(api.scope_name(), "notes.pdf");
    EXPECT_EQ(card_titles(api), QStringList{"notes.pdf"});

    // The clear button empties the field and the results.
    auto* clear = window.findChild<QQuickItem*>(QStringLiteral("slot_7"));
    ASSERT_NE(clear, nullptr);
    QQuickItem* button = clear->property("item").value<QQuickItem*>();
    ASSERT_NE(button, nullptr);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(run_until([&] { return !api.has_results(); }));
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_TRUE(api.result_cards()->rows().empty());
    EXPECT_EQ(api.result_summary(), "");
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

// Whether the results area shows a no-result panel ("No pages match …" or
// the weaker-matches one) now.
bool no_result_panel_shown(QQuickWindow& window) {
  QQuickItem* area = loader_item(window, QStringLiteral("slot_13"));
  if (area == nullptr || !area->isVisible()) return false;
  for (const char* name : {"scope_bar", "no_match_panel"}) {
    QQuickItem* loader = find_child(area, name);
    if (loader != nullptr && loader->property("item").value<QQuickItem*>() != nullptr) return true;
  }
  return false;
}

// The first search on a fresh index, and a search typed after one that
// found nothing: no frame shows a no-result panel before the search for the
// text in the field has been published, and the open page stays open.
TEST(SearchResults, NoFrameReportsNothingFoundBeforeTheSearchHasRun) {
  marl_testing::GuiHome home;
  ASSERT_EQ(quiet_home_with(home, relay_library()), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_NE(wait_for_search_field(window), nullptr);

    // Every frame drawn while a search runs is looked at.
    bool watching = false;
    QStringList false_states;
    QObject watcher;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &watcher, [&] {
      if (watching && no_result_panel_shown(window)) false_states << api.query_text();
    });

    watching = true;
    type_word(window, "relay");
    ASSERT_TRUE(run_until([&] { return api.has_results(); }));
    watching = false;
    EXPECT_EQ(false_states, QStringList{}) << "the first search";
    ASSERT_TRUE(run_until([&] { return api.left_side()->open(); }));

    // A word that is nowhere: its own no-result panel, once published.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    type_word(window, "zqxw");
    ASSERT_TRUE(run_until([&] { return no_result_panel_shown(window); }));
    EXPECT_EQ(api.published_query_text(), "zqxw");

    // Typed on after nothing was found: the old panel goes with the first
    // key, and the cards come without a false one in between.
    bool page_closed = false;
    QObject::connect(api.left_side(), &ui::ViewerSideView::open_changed, &watcher,
                     [&] { page_closed = page_closed || !api.left_side()->open(); });
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    watching = true;
    type_word(window, "relay");
    ASSERT_TRUE(run_until([&] { return api.has_results(); }));
    watching = false;
    EXPECT_EQ(false_states, QStringList{}) << "after a search that found nothing";
    EXPECT_FALSE(page_closed) << "the viewer kept its page";
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
