// The result cards of the running application, end to end: the real window
// on a temporary home with generated PDFs, driven with keys and clicks.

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
#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;

// Replaces the search text by typing `text`, letter by letter (Qt 6.4 types
// strings only into widgets).
void type_query(QQuickWindow& window, std::string_view text) {
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  for (const char letter : text) QTest::keyClick(&window, letter, {}, 20);
}

TEST(ResultCards, FoldOpenAPageAndWidenToFileNames) {
  GuiHome home;
  home.write_settings([](auto& s) {
    s.last_version = std::string(marl_core::update::application_version);
    s.match_filename = false;
  });
  ASSERT_EQ(home.index_library(), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_TRUE(wait_until_shown(window));
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* field = window.property("search_field").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(run_until([&] { return field->hasActiveFocus(); }));

    // A query with hits: one card, its page rows.
    type_query(window, "ripple");
    ASSERT_TRUE(run_until([&] { return api.has_results() && slot_item(window, 12) != nullptr; }));
    QQuickItem* list = slot_item(window, 12);
    ASSERT_TRUE(run_until([&] { return find_child(list, "header") != nullptr; }));
    ASSERT_EQ(api.result_cards()->rows().size(), 1u);
    EXPECT_EQ(api.result_cards()->rows()[0].title, "power-supply.pdf");
    QQuickItem* header = child(list, "header");
    EXPECT_NE(find_child(list, "content"), nullptr) << "the page rows";

    // A click on the header folds the card.
    click_settled(window, header, {40, 27});
    ASSERT_TRUE(run_until([&] { return api.result_cards()->rows()[0].collapsed; }));
    ASSERT_TRUE(run_until([&] { return find_child(list, "content") == nullptr; }));
    click_settled(window, header, {40, 27});
    ASSERT_TRUE(run_until([&] { return find_child(list, "content") != nullptr; }));

    // A click on the page row opens that page in the viewer and marks it.
    const ui::CardPageRow page = api.result_cards()->rows()[0].pages.at(0);
    EXPECT_EQ(page.page, 2);
    QQuickItem* row = child(list, "content")->parentItem();
    click_settled(window, row, {200, 12});
    ASSERT_TRUE(run_until([&] {
      return api.left_side()->file_id() == page.file_id && api.left_side()->page() == page.page;
    }));
    EXPECT_TRUE(row->property("selected").toBool());

    // A word that only a file name holds: nothing found, then the file
    // names are included and the file's card appears.
    type_query(window, "notes");
    ASSERT_TRUE(run_until([&] { return slot_item(window, 13) != nullptr && !api.has_results(); }));
    QQuickItem* area = slot_item(window, 13);
    ASSERT_TRUE(run_until([&] { return find_child(area, "include_file_names") != nullptr; }));
    QQuickItem* include = child(area, "include_file_names");
    click_settled(window, include, {include->width() / 2, include->height() / 2});
    EXPECT_TRUE(api.match_file_names());
    ASSERT_TRUE(run_until([&] { return api.has_results(); }));
    ASSERT_EQ(api.result_cards()->rows().size(), 1u);
    EXPECT_EQ(api.result_cards()->rows()[0].pages.at(0).file_name, "sensor-notes.pdf");
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
