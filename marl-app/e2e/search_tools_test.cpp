// The start of a search in the running application, end to end: the
// add-folder prompt of an empty library, the search tools card of an indexed
// one, an example row that searches, and the search again from "Recent".

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <string>

#include "controller/core/ui_post.h"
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
using marl_testing::GuiHome;
using marl_testing::run_until;
using marl_testing::SignalRecorder;

// An item property of `item` that holds an item (a Repeater, a Text).
QQuickItem* item_property(QQuickItem* item, const char* name) {
  // A null item, a missing property and one that holds no QQuickItem all give null. That lets the
  // polling lambdas below nest it around loader_item() or slot_item() while nothing is loaded yet.
  return item == nullptr ? nullptr
                         : qobject_cast<QQuickItem*>(item->property(name).value<QObject*>());
}

// Clicks the item's centre, worked out from its present size, so `item` must be non-null and
// already laid out: at width and height 0 the click lands on its top left corner. Callers whose
// rows are freshly made wait for a width above 0 first.
void click(QQuickWindow& window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Has to run before run_gui_with(), so that the application finds these settings when it starts.
// Without a library the roots are emptied, which is what makes the start offer the add-folder
// prompt.
void start_as_a_user_of_this_version(GuiHome& home, bool with_library) {
  home.write_settings([with_library](auto& s) {
    s.last_version = std::string(marl_core::update::application_version);
    if (!with_library) s.roots.clear();
  });
}

TEST(SearchTools, AnEmptyLibraryAsksForAFolder) {
  GuiHome home;
  start_as_a_user_of_this_version(home, false);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ASSERT_TRUE(wait_until_shown(window));
    // EXPECT, not ASSERT: a prompt that never comes is reported, and the body still goes on to
    // on_tray_quit().
    EXPECT_TRUE(run_until(
        [&] { return loader_item(window, QStringLiteral("add_folder_prompt")) != nullptr; }));
    // Looked at only after the prompt is up; before that, a missing card would prove nothing.
    EXPECT_EQ(loader_item(window, QStringLiteral("search_tools_card")), nullptr);
    controller::on_tray_quit();
  });
  // A failed ASSERT inside the lambda leaves only the lambda, not the test, so the result of the
  // run is checked separately here.
  ASSERT_TRUE(result) << result.error();
}

TEST(SearchTools, AnExampleSearchesAndRecentSearchesAgain) {
  GuiHome home;
  start_as_a_user_of_this_version(home, true);
  ASSERT_EQ(home.index_library(), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    // Being shown is not enough here: the test later expects the field to have active focus, which
    // Qt gives only to an item in the active window.
    ASSERT_TRUE(wait_until_active(window));
    auto* field = window.property("search_field").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);

    // The start's rescan of the library ends; the card asks what to find.
    QQuickItem* card = nullptr;
    // Polls for the heading's text and not just for the card, since a card with another heading is
    // not ready yet. `card` is looked up anew on each try and holds the last one found when the
    // wait succeeds.
    ASSERT_TRUE(run_until(
        [&] {
          card = loader_item(window, QStringLiteral("search_tools_card"));
          QQuickItem* heading = item_property(card, "heading");
          return heading != nullptr &&
                 heading->property("text").toString() == "What are you digging for?";
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(loader_item(window, QStringLiteral("add_folder_prompt")), nullptr);

    // The range row puts its example, selected, into the box and searches.
    SignalRecorder recorder(*c.api);
    // repeated() counts from 0, so 2 is the third row. The check of its example below fails if the
    // rows are ever reordered, before a wrong row gets clicked.
    QQuickItem* range_row = repeated(item_property(card, "tool_rows"), 2);
    ASSERT_NE(range_row, nullptr);
    EXPECT_EQ(range_row->property("example").toString(), "3.3..5V");
    click(window, range_row);
    ASSERT_TRUE(run_until([&] { return recorder.of("submit_query").size() == 1; }));
    EXPECT_EQ(field->property("text").toString(), "3.3..5V");
    EXPECT_EQ(field->property("selectedText").toString(), "3.3..5V");
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(loader_item(window, QStringLiteral("search_tools_card")), nullptr)
        << "the card gives way to results";

    // It is kept among the recent searches, which the card shows once the
    // field is empty again; a click there searches again at once.
    ASSERT_TRUE(run_until([&] {
      // A recorded submit_query does not mean the list is updated already, hence the wait. The
      // empty() test must come first, as front() of an empty vector is undefined.
      const auto& rows = c.api->recent_searches()->rows();
      return !rows.empty() && rows.front() == "3.3..5V";
    }));
    // The method is called by name and the returned bool is not looked at: if it were renamed,
    // only the next wait would fail, by timing out.
    QMetaObject::invokeMethod(&window, "clear_search_field");
    ASSERT_TRUE(run_until(
        [&] { return loader_item(window, QStringLiteral("search_tools_card")) != nullptr; }));
    card = loader_item(window, QStringLiteral("search_tools_card"));
    QQuickItem* recent = loader_item(window, QStringLiteral("recent_searches"));
    ASSERT_NE(recent, nullptr);
    QQuickItem* first = repeated(item_property(recent, "rows"), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(run_until([&] { return first->width() > 0; }));
    // Drops the submit_query of the example row. Left in, it would satisfy the wait for exactly
    // one call before this click had done anything.
    recorder.clear();
    click(window, first);
    ASSERT_TRUE(run_until([&] { return recorder.of("submit_query").size() == 1; }));
    EXPECT_EQ(c.api->query_text(), "3.3..5V");
    EXPECT_EQ(field->property("text").toString(), "3.3..5V");

    // Two more searches put "3.3..5V" third; clicking the third row runs it
    // and brings it first, the others keeping their order.
    for (const QString text : {QStringLiteral("photonic"), QStringLiteral("minutes")}) {
      // One search at a time, each awaited at the front of the list, so that the order is certain:
      // "photonic" goes before "3.3..5V", then "minutes" before both.
      c.api->run_search_for_text(text);
      ASSERT_TRUE(run_until([&] {
        const auto& rows = c.api->recent_searches()->rows();
        return !rows.empty() && rows.front() == text;
      })) << text.toStdString();
    }
    // Three entries although "3.3..5V" was searched twice: a repeated search is not listed twice.
    EXPECT_EQ(c.api->recent_searches()->rows(),
              (std::vector<QString>{"minutes", "photonic", "3.3..5V"}));
    QMetaObject::invokeMethod(&window, "clear_search_field");
    ASSERT_TRUE(run_until(
        [&] { return loader_item(window, QStringLiteral("recent_searches")) != nullptr; }));
    // Looked up again, because the list found earlier may have gone when results took the card's
    // place.
    recent = loader_item(window, QStringLiteral("recent_searches"));
    QQuickItem* third = repeated(item_property(recent, "rows"), 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->property("text").toString(), "3.3..5V");
    ASSERT_TRUE(run_until([&] { return third->width() > 0 && third->height() > 0; }))
        << "an 800 px high window shows the third row";
    recorder.clear();
    click(window, third);
    ASSERT_TRUE(run_until([&] { return recorder.of("submit_query").size() == 1; }));
    EXPECT_EQ(c.api->query_text(), "3.3..5V");
    // The list goes from minutes, photonic, 3.3..5V to 3.3..5V, minutes, photonic. Comparing it
    // whole also catches a duplicate left in third place.
    EXPECT_TRUE(run_until([&] {
      return c.api->recent_searches()->rows() ==
             std::vector<QString>{"3.3..5V", "minutes", "photonic"};
    })) << c.api->recent_searches()->rows().front().toStdString();
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

// A PDF with a long name as the scope: the chip keeps to its share of the
// search row and elides the name, and its tooltip gives the whole path.
TEST(SearchTools, ALongScopeNameIsElidedWithTheFullPathInItsTooltip) {
  GuiHome home;
  start_as_a_user_of_this_version(home, true);
  // Has to stay too long for the chip, or the check for elided text further down fails.
  const std::string name =
      "switching-regulator-family-application-notes-and-layout-guidelines-revision-c.pdf";
  std::vector<marl_testing::LibraryPdf> pdfs(1);
  pdfs[0].name = name;
  pdfs[0].doc.pages = {marl_testing::text_page({"Inductor selection guide"})};
  ASSERT_EQ(home.index_library(pdfs), 1);
  const QString full_path = QString::fromStdString((home.library() / name).string());
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ASSERT_TRUE(wait_until_active(window));
    c.api->run_search_for_text("inductor");
    ASSERT_TRUE(run_until([&] { return c.api->result_cards()->rows().size() == 1; },
                          std::chrono::seconds(30)));
    // The wait for exactly one card is what makes front() valid here.
    emit c.api->search_in_hit_pdf(c.api->result_cards()->rows().front().file_id);
    ASSERT_TRUE(run_until([&] { return c.api->scope_kind() == 1; }));
    EXPECT_EQ(c.api->scope_name().toStdString(), name);
    EXPECT_EQ(c.api->scope_path(), full_path);

    QQuickItem* chip = nullptr;
    QQuickItem* label = nullptr;
    ASSERT_TRUE(run_until([&] {
      // A label with a width implies a chip that exists and is laid out, so the lines after the
      // wait use both without a null check.
      chip = slot_item(window, 4);
      label = item_property(chip, "name_label");
      return label != nullptr && label->width() > 0;
    }));
    // With a left column of 432 px the row is 400 px wide and the chip may take 160.5 px, the half
    // pixel allowing for fractional layout.
    const qreal row_width = window.property("left_column_width").toReal() - 32;
    EXPECT_LE(chip->width(), 0.4 * row_width + 0.5) << "the chip keeps to 40 % of the row";
    // Needed beside the width check, which a narrow chip with a cut-off name and no ellipsis would
    // pass too.
    EXPECT_TRUE(label->property("truncated").toBool()) << "the long name is elided";

    auto* tooltip = chip->property("tooltip").value<QObject*>();
    ASSERT_NE(tooltip, nullptr);
    // Only a move, with no button pressed: hovering alone has to open the tooltip.
    QTest::mouseMove(&window,
                     chip->mapToScene(QPointF(chip->width() / 3, chip->height() / 2)).toPoint());
    ASSERT_TRUE(run_until([&] { return tooltip->property("shown").toBool(); }))
        << "resting over the chip opens its tooltip";
    QObject* popup = tooltip->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->property("text").toString(), "Searching only " + full_path);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
