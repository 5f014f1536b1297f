// The viewer of the running application, end to end: the real window on a
// temporary home with a generated, indexed datasheet, driven with keys and
// the mouse: a search, the hit's page in the viewer with its matches and
// passage, a selection dragged across a line and copied, and a zoom that
// renders the page again at a higher resolution.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>

#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "controller/viewer/viewer_render.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

namespace records = marl_core::records;
using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;

// Waits until `item` is drawn where it stays (a busy machine may still be
// laying the window out) and returns its scene point `at`.
bool settled(QQuickWindow& window, QQuickItem* item, QPointF at, QPoint& scene) {
  if (item == nullptr) return false;
  QPointF last(-1, -1);
  const bool still = run_until([&] {
    const QPointF now = item->mapToScene(at);
    const bool same = item->isVisible() && item->width() > 0 && now == last;
    last = now;
    if (!same) QTest::qWait(50);
    return same;
  });
  scene = item->mapToScene(at).toPoint();
  return still && wait_until_shown(window);
}

// The centre of a word's box in the page sheet's coordinates.
QPointF centre_of(const records::OcrWordBox& word, QQuickItem* sheet) {
  return {(word.rect.x0 + word.rect.x1) / 2 * sheet->width(),
          (word.rect.y0 + word.rect.y1) / 2 * sheet->height()};
}

marl_testing::LibraryPdf datasheet() {
  marl_testing::LibraryPdf pdf;
  pdf.name = "relay-datasheet.pdf";
  pdf.doc.pages = {marl_testing::text_page({"Relay datasheet", "The coil voltage is rated for duty",
                                            "at ambient temperatures up to 85 degrees.",
                                            "Contact ratings follow on the next page."})};
  return pdf;
}

TEST(Viewer, SearchOpenTheHitSelectCopyAndZoom) {
  GuiHome home;
  home.write_settings(
      [](auto& s) { s.last_version = std::string(marl_core::update::application_version); });
  ASSERT_EQ(home.index_library({datasheet()}), 1);
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    const controller::ControllerHandle& h = c.handle;
    ASSERT_NE(wait_for_search_field(window), nullptr);

    // A query with one hit; a click on its page row opens the page.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    for (const char letter : std::string("coil")) QTest::keyClick(&window, letter, {}, 20);
    ASSERT_TRUE(run_until([&] { return api.has_results() && slot_item(window, 12) != nullptr; }));
    QQuickItem* list = slot_item(window, 12);
    ASSERT_TRUE(run_until([&] { return find_child(list, "content") != nullptr; }));
    QPoint at;
    ASSERT_TRUE(settled(window, child(list, "content")->parentItem(), {200, 12}, at));
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);

    // The page is on screen with its match, and the hit's passage (lines
    // two and three) is located: the first box lies on it.
    ui::ViewerSideView& side = *api.left_side();
    ASSERT_TRUE(run_until([&] { return side.open() && side.page() == 1; }));
    EXPECT_FALSE(side.page_image_data().isNull());
    const auto passage = [&] {
      return h.viewer->with([](const controller::ViewerState& v) { return v.sides[0].passage; });
    };
    ASSERT_TRUE(run_until([&] { return passage().has_value(); }));
    const ui::ViewerSideRecord shown = side.record();
    ASSERT_FALSE(shown.match_rects.empty());
    const ui::HighlightRect first = shown.match_rects[0];
    EXPECT_GE(first.x, passage()->x0);
    EXPECT_LE(first.x + first.w, passage()->x1);
    EXPECT_GE(first.y, passage()->y0);
    EXPECT_LE(first.y + first.h, passage()->y1);
    EXPECT_GT(passage()->y1 - passage()->y0, 16 / 792.0f) << "the passage runs over two lines";

    // A drag from "The" to "duty" selects the second line.
    const auto words =
        h.viewer->with([](const controller::ViewerState& v) { return v.sides[0].words; });
    ASSERT_TRUE(words);
    const auto word = [&](std::string_view text) {
      return *std::find_if(words->begin(), words->end(),
                           [&](const records::OcrWordBox& w) { return w.text == text; });
    };
    QQuickItem* pane = child(window.contentItem(), "viewer_pane");
    QQuickItem* sheet = child(pane, "page_sheet");
    ASSERT_TRUE(settled(window, sheet, centre_of(word("The"), sheet), at));
    const QPoint end = sheet->mapToScene(centre_of(word("duty"), sheet)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, at);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(&window, at + (end - at) * step / 4, 20);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, end, 20);
    ASSERT_TRUE(run_until([&] { return side.has_selection() && side.selected_count() == 7; }))
        << side.selected_count();
    EXPECT_EQ(side.selection_label(), "7 words");

    // The bar offers Copy, Quote and Search.
    QQuickItem* bar = child(pane, "selection_bar_slot");
    ASSERT_TRUE(run_until(
        [&] { return find_child(bar, "cell_0") && find_child(bar, "cell_0")->isVisible(); }));
    QStringList offered;
    for (int cell = 0; cell < 8; ++cell) {
      QQuickItem* item = find_child(bar, "cell_" + std::to_string(cell));
      auto* button = item ? item->property("item").value<QQuickItem*>() : nullptr;
      if (button && item->isVisible()) offered << button->property("label").toString();
    }
    EXPECT_EQ(offered, (QStringList{"Copy", "Quote", "Search"}));

    // Copy puts the line on the clipboard and says so.
    const int toasts = api.toast_serial();
    ASSERT_TRUE(settled(window, child(bar, "cell_0"), {20, 15}, at));
    QTest::mouseClick(&window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(run_until([&] { return api.toast_serial() != toasts; }));
    EXPECT_EQ(api.toast_text(), "Copied text");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "The coil voltage is rated for duty");

    // Zooming in past what the fit render holds renders the page again,
    // at a higher resolution.
    const auto* tasks = dynamic_cast<const controller::PageRenderTasks*>(h.viewer_tasks.get());
    ASSERT_NE(tasks, nullptr);
    const auto renders = tasks->renders_sent();
    const int fit_height = side.page_image_data().height();
    for (int press = 0; press < 6; ++press)
      QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_FALSE(side.fit());
    ASSERT_TRUE(run_until([&] { return side.page_image_data().height() > fit_height; }));
    EXPECT_GT(tasks->renders_sent(), renders);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
