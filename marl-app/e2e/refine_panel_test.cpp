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

#include "controller/core/ui_post.h"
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

void type_into(QQuickWindow& window, QQuickItem* field, std::string_view text) {
  click(window, field);
  for (const char c : text) QTest::keyClick(&window, c, {}, 10);
}

TEST(RefinePanel, PageFilterClearAndValueRange) {
  marl_testing::GuiHome home;
  home.write_settings([](auto& s) {
    s.last_version = std::string(marl_core::update::application_version);
    s.check_updates = false;
  });
  ASSERT_EQ(home.index_library(page_count_library()), 3);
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
    click(window, marl_testing::find_item(pages, u"segment_1"));
    ASSERT_TRUE(run_until([&] { return card_titles(api) == QStringList{"manual-5.pdf"}; }))
        << card_titles(api).join(", ").toStdString();

    // "Clear filters": all three again, and the row is gone.
    click(window, item_property(panel, "clear_button"));
    ASSERT_TRUE(run_until([&] { return card_titles(api) == all; }))
        << card_titles(api).join(", ").toStdString();
    EXPECT_EQ(item_property(panel, "clear_button"), nullptr);

    // A value range: added to the query and searched.
    SignalRecorder recorder(api);
    type_into(window, item_property(panel, "min_field"), "3.3");
    type_into(window, item_property(panel, "max_field"), "5");
    type_into(window, item_property(panel, "unit_field"), "V");
    EXPECT_EQ(api.value_unit_text(), "V");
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

}  // namespace
}  // namespace marlpdf::e2e
