// The refine panel in the running application, end to end: the real window
// on a temporary home whose three generated PDFs (5, 50 and 150 pages) the
// real workers index. A page-count filter narrows the cards, "Clear filters"
// brings them back, and a value range typed into the panel is added to the
// query and searched.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/find_item.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "ui/api/app_window_api.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::run_until;
using marl_testing::SignalRecorder;

// "gasket" on the first page of each file; the other pages hold other words.
std::vector<marl_testing::LibraryPdf> page_count_library() {
  std::vector<marl_testing::LibraryPdf> pdfs;
  for (const int pages : {5, 50, 150}) {
    marl_testing::LibraryPdf pdf;
    pdf.name = "manual-" + std::to_string(pages) + ".pdf";
    pdf.doc.pages.push_back(marl_testing::text_page({"Flange gasket torque table"}));
    for (int page = 2; page <= pages; ++page)
      pdf.doc.pages.push_back(
          marl_testing::text_page({"Maintenance log entry " + std::to_string(page)}));
    pdfs.push_back(std::move(pdf));
  }
  return pdfs;
}

QStringList card_titles(const ui::AppWindowApi& api) {
  QStringList titles;
  for (const auto& card : api.result_cards()->rows()) titles << card.title;
  titles.sort();
  return titles;
}

void click(QQuickWindow& window, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

QQuickItem* item_property(QQuickItem* item, const char* name) {
  return item == nullptr ? nullptr
                         : qobject_cast<QQuickItem*>(item->property(name).value<QObject*>());
}

// Scrolls the refine panel, as the user would, until `item` is in view.
void scroll_into_view(QQuickWindow& window, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  QQuickItem* view = marl_testing::find_item(window.contentItem(), u"refine_view");
  ASSERT_NE(view, nullptr);
  auto* content = qobject_cast<QQuickItem*>(view->property("contentItem").value<QObject*>());
  ASSERT_NE(content, nullptr);
  const QRectF place = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
  const qreal top = view->property("contentY").toReal();
  if (place.top() < top) view->setProperty("contentY", place.top());
  if (place.bottom() > top + view->height())
    view->setProperty("contentY", place.bottom() - view->height());
  QTest::qWait(50);
}

void type_into(QQuickWindow& window, QQuickItem* field, std::string_view text) {
  click(window, field);
  for (const char c : text) QTest::keyClick(&window, c, {}, 10);
}



TEST(RefinePanel, PageFilterClearAndValueRange) {
  marl_testing::GuiHome home;
  ASSERT_EQ(quiet_home_with(home, page_count_library()), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    QQuickItem* field = wait_for_search_field(window);
    ASSERT_NE(field, nullptr);
    for (const char letter : std::string_view("gasket")) QTest::keyClick(&window, letter, {}, 30);
    const QStringList all = {"manual-150.pdf", "manual-5.pdf", "manual-50.pdf"};
    ASSERT_TRUE(run_until([&] { return card_titles(api) == all; }, std::chrono::seconds(30)))
        << card_titles(api).join(", ").toStdString();

    // The button opens the panel; Pages "1–10" keeps the 5-page PDF only.
    click(window, item_property(marl_testing::find_item(window.contentItem(), u"search_area"),
                                "refine_button"));
    QQuickItem* panel = slot_item(window, 10);
    ASSERT_NE(panel, nullptr);
    QQuickItem* pages = item_property(marl_testing::find_item(panel, u"pages_row"), "control");
    scroll_into_view(window, marl_testing::find_item(pages, u"segment_1"));
    click(window, marl_testing::find_item(pages, u"segment_1"));
    ASSERT_TRUE(run_until([&] { return card_titles(api) == QStringList{"manual-5.pdf"}; }))
        << card_titles(api).join(", ").toStdString();

    // "Clear filters": all three again, and the row is gone.
    ASSERT_TRUE(run_until([&] { return item_property(panel, "clear_button") != nullptr; }));
    QTest::qWait(100);  // the panel lays its new row out
    scroll_into_view(window, item_property(panel, "clear_button"));
    click(window, item_property(panel, "clear_button"));
    ASSERT_TRUE(run_until([&] { return card_titles(api) == all; }))
        << card_titles(api).join(", ").toStdString();
    EXPECT_EQ(item_property(panel, "clear_button"), nullptr);

    // A value range: added to the query and searched.
    SignalRecorder recorder(api);
    scroll_into_view(window, item_property(panel, "min_field"));
    type_into(window, item_property(panel, "min_field"), "3.3");
    type_into(window, item_property(panel, "max_field"), "5");
    type_into(window, item_property(panel, "unit_field"), "V");
    EXPECT_EQ(api.value_unit_text(), "V");
    scroll_into_view(window, item_property(panel, "add_value_button"));
    click(window, item_property(panel, "add_value_button"));
    ASSERT_TRUE(run_until([&] { return !recorder.of("submit_query").empty(); }));
    EXPECT_EQ(field->property("text").toString(), "gasket 3.3..5V");
    EXPECT_EQ(api.query_text(), "gasket 3.3..5V");
    EXPECT_EQ(api.value_min_text(), "");
    EXPECT_EQ(api.value_filter_error(), "");
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

// Results in the window at its opening height, the refine panel opened and
// "Newest first" chosen: the "Clear filters" row comes, and the dock stays
// inside the window while the panel scrolls above the results.
TEST(RefinePanel, NewestFirstKeepsTheDockInTheWindow) {
  marl_testing::GuiHome home;
  ASSERT_EQ(quiet_home_with(home, page_count_library()), 3);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    ASSERT_NE(wait_for_search_field(window), nullptr);
    for (const char letter : std::string_view("gasket")) QTest::keyClick(&window, letter, {}, 30);
    ASSERT_TRUE(run_until([&] { return card_titles(api).size() == 3; }, std::chrono::seconds(30)));

    QQuickItem* area = marl_testing::find_item(window.contentItem(), u"search_area");
    click(window, item_property(area, "refine_button"));
    QQuickItem* panel = slot_item(window, 10);
    ASSERT_NE(panel, nullptr);
    QQuickItem* sort = item_property(marl_testing::find_item(panel, u"sort_row"), "control");
    click(window, marl_testing::find_item(sort, u"segment_1"));
    ASSERT_TRUE(run_until([&] { return api.result_summary().endsWith("newest first"); }))
        << api.result_summary().toStdString();
    ASSERT_TRUE(run_until([&] { return item_property(panel, "clear_button") != nullptr; }));
    QTest::qWait(300);  // the layouts settle

    QQuickItem* dock = marl_testing::find_item(window.contentItem(), u"dock");
    ASSERT_NE(dock, nullptr);
    const QRectF dock_rect = dock->mapRectToScene(QRectF(0, 0, dock->width(), dock->height()));
    EXPECT_TRUE(QRectF(0, 0, window.width(), window.height()).contains(dock_rect))
        << "dock at y " << dock_rect.y() << ", window " << window.height() << " high";
    EXPECT_EQ(dock->height(), 70);
    QQuickItem* results = loader_item(window, QStringLiteral("slot_12"));
    ASSERT_NE(results, nullptr);
    EXPECT_GE(results->height(), 50);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
