// The start of a search in the running application, end to end: the
// add-folder prompt of an empty library, the search tools card of an indexed
// one, an example row that searches, and the search again from "Recent".

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <string>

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
  return item == nullptr ? nullptr
                         : qobject_cast<QQuickItem*>(item->property(name).value<QObject*>());
}

void click(QQuickWindow& window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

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
    EXPECT_TRUE(run_until(
        [&] { return loader_item(window, QStringLiteral("add_folder_prompt")) != nullptr; }));
    EXPECT_EQ(loader_item(window, QStringLiteral("search_tools_card")), nullptr);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

TEST(SearchTools, AnExampleSearchesAndRecentSearchesAgain) {
  GuiHome home;
  start_as_a_user_of_this_version(home, true);
  ASSERT_EQ(home.index_library(), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ASSERT_TRUE(wait_until_active(window));
    auto* field = window.property("search_field").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);

    // The start's rescan of the library ends; the card asks what to find.
    QQuickItem* card = nullptr;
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
      const auto& rows = c.api->recent_searches()->rows();
      return !rows.empty() && rows.front() == "3.3..5V";
    }));
    QMetaObject::invokeMethod(&window, "clear_search_field");
    ASSERT_TRUE(run_until(
        [&] { return loader_item(window, QStringLiteral("search_tools_card")) != nullptr; }));
    card = loader_item(window, QStringLiteral("search_tools_card"));
    QQuickItem* recent = loader_item(window, QStringLiteral("recent_searches"));
    ASSERT_NE(recent, nullptr);
    QQuickItem* first = repeated(item_property(recent, "rows"), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(run_until([&] { return first->width() > 0; }));
    recorder.clear();
    click(window, first);
    ASSERT_TRUE(run_until([&] { return recorder.of("submit_query").size() == 1; }));
    EXPECT_EQ(c.api->query_text(), "3.3..5V");
    EXPECT_EQ(field->property("text").toString(), "3.3..5V");
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
