// The search box of the running application, end to end: the real window
// on a temporary home with generated PDFs, typed into with key events.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <string>
#include <string_view>

#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/window_callbacks.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;
using marl_testing::SignalRecorder;
using marl_testing::window_callbacks;

TEST(SearchBox, TypingSearchesOnceAfterThePause) {
  GuiHome home;
  // A user of this version: no "Updated to" notice takes the focus.
  home.write_settings(
      [](auto& s) { s.last_version = std::string(marl_core::update::application_version); });
  ASSERT_EQ(home.index_library(), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    QQuickItem* field = wait_for_search_field(window);
    ASSERT_NE(field, nullptr);
    EXPECT_NE(slot_item(window, 5), nullptr) << "the placeholder of the empty field";
    EXPECT_EQ(slot_item(window, 7), nullptr);

    SignalRecorder recorder(*c.api);
    // Qt 6.4 types strings into widgets only: one key click per letter.
    for (const char letter : std::string_view("relay")) QTest::keyClick(&window, letter, {}, 30);
    EXPECT_EQ(field->property("text").toString(), "relay");
    EXPECT_EQ(slot_item(window, 5), nullptr);
    EXPECT_NE(slot_item(window, 7), nullptr) << "the clear button";
    ASSERT_TRUE(run_until([&] { return recorder.of("submit_query").size() == 1; }));
    QTest::qWait(500);
    const QStringList calls = window_callbacks(recorder);
    EXPECT_EQ(calls.count("query_edited"), 5) << calls.join(' ').toStdString();
    EXPECT_EQ(calls.count("submit_query"), 1) << "one search after the pause";
    EXPECT_EQ(calls.indexOf("submit_query"), calls.lastIndexOf("query_edited") + 1)
        << calls.join(' ').toStdString();
    EXPECT_EQ(recorder.of("query_edited").back().args.value(0).toString(), "relay");

    // Ctrl+F selects the text and types nothing.
    recorder.clear();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(field->property("text").toString(), "relay");
    EXPECT_EQ(field->property("selectedText").toString(), "relay");
    EXPECT_EQ(window_callbacks(recorder).count("query_edited"), 0);

    // Erasing everything clears the search at once, with no search after.
    recorder.clear();
    QTest::keyClick(&window, Qt::Key_Backspace);
    EXPECT_NE(slot_item(window, 5), nullptr);
    EXPECT_EQ(slot_item(window, 7), nullptr);
    QTest::qWait(400);
    EXPECT_EQ(recorder.of("clear_search").size(), 1u);
    EXPECT_EQ(recorder.of("submit_query").size(), 0u);

    // The History tab replaces the Search tab's area by the library pane.
    auto* tabs = window.findChild<QQuickItem*>(QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    const QPointF history = tabs->mapToScene(QPointF(3 + 96 + 2 + 48, tabs->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, history.toPoint());
    EXPECT_EQ(window.property("active_tab").toInt(), 1);
    EXPECT_NE(slot_item(window, 14), nullptr);
    EXPECT_EQ(slot_item(window, 13), nullptr);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
