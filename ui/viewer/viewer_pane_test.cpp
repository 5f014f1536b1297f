// The viewer pane on the window's real side record (ViewerSideView and its
// row models), as the controller fills it: a zoomed page follows the
// current match into view, and the scroll offsets stay what is on screen.
// The Qt Quick tests drive the pane with a QML stand-in of the record; this
// one catches what only the real models show.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>
#include <string>

#include "testing/qt/run_until.h"
#include "ui/api/page_image_store.h"
#include "ui/api/viewer_side_view.h"

namespace marlpdf::ui {
namespace {

class ViewerPaneOnTheSide : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine_);
    component.setData(
        "import QtQuick\nimport MarlPdf.Ui\n"
        "Window { width: 600; height: 800; visible: true\n"
        "  ViewerPane { objectName: \"pane\"; anchors.fill: parent } }",
        QUrl());
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
    pane_ = window_->findChild<QQuickItem*>("pane");
    ASSERT_NE(pane_, nullptr);
    pane_->setProperty("side", QVariant::fromValue<QObject*>(&side_));
    flick_ = pane_->findChild<QQuickItem*>("page_flick");
    sheet_ = pane_->findChild<QQuickItem*>("page_sheet");
    ASSERT_NE(flick_, nullptr);
    ASSERT_NE(sheet_, nullptr);
  }

  // A Letter page (816 x 1056 logical pixels at 100 %) at `zoom`, with
  // `match` as the current match (row 0) and one more match after it.
  static ViewerSideRecord page(float zoom, HighlightRect match, int current) {
    ViewerSideRecord r;
    r.title = QStringLiteral("manual.pdf");
    r.open = true;
    r.page = 2;
    r.page_count = 5;
    r.page_width = 816;
    r.page_height = 1056;
    r.fit = false;
    r.zoom = zoom;
    r.match_rects = {match, {0.5f, 0.5f, 0.05f, 0.01f}};
    r.current_match = current;
    return r;
  }

  double number(const char* name) const { return pane_->property(name).toDouble(); }

  // The centre of `r` in the scroll view's coordinates: where it is drawn.
  QPointF on_screen(HighlightRect r) const {
    return sheet_->mapToItem(flick_, QPointF((r.x + r.w / 2) * sheet_->width(),
                                             (r.y + r.h / 2) * sheet_->height()));
  }

  // Inside the visible page area, off the 14 px scroll bars.
  bool in_view(QPointF p) const {
    return p.x() >= 0 && p.x() <= flick_->width() - 14 && p.y() >= 0 &&
           p.y() <= flick_->height() - 14;
  }

  // The pane's offsets are those of the content on screen, within range.
  void expect_offsets_on_screen(const std::string& step) const {
    EXPECT_DOUBLE_EQ(number("viewport_x"), -flick_->property("contentX").toDouble()) << step;
    EXPECT_DOUBLE_EQ(number("viewport_y"), -flick_->property("contentY").toDouble()) << step;
    EXPECT_LE(number("viewport_x"), 0) << step;
    EXPECT_LE(number("viewport_y"), 0) << step;
    EXPECT_GE(number("viewport_x"), number("min_viewport_x")) << step;
    EXPECT_GE(number("viewport_y"), number("min_viewport_y")) << step;
  }

  QQmlEngine engine_;
  ViewerSideView side_{0, std::make_shared<PageImageStore>()};
  std::unique_ptr<QQuickWindow> window_;  // goes before the side it shows
  QQuickItem* pane_ = nullptr;
  QQuickItem* flick_ = nullptr;
  QQuickItem* sheet_ = nullptr;
};

TEST_F(ViewerPaneOnTheSide, AZoomedPageBringsEachNewCurrentMatchIntoView) {
  side_.assign(page(2, {0.1f, 0.1f, 0.1f, 0.02f}, 0));
  ASSERT_TRUE(marl_testing::run_until([&] { return sheet_->width() > 1600; }));

  struct Step {
    const char* name;
    float zoom;
    HighlightRect match;
  };
  const Step steps[] = {
      {"the bottom right corner", 2, {0.8f, 0.93f, 0.12f, 0.015f}},
      {"the left edge, half way down", 2, {0.02f, 0.5f, 0.08f, 0.015f}},
      {"the top left corner", 2, {0.05f, 0.02f, 0.1f, 0.015f}},
      {"the bottom at 400 %, zoom and match in one record", 4, {0.4f, 0.97f, 0.1f, 0.01f}},
  };
  int current = 0;
  for (const Step& step : steps) {
    side_.assign(page(step.zoom, step.match, ++current));
    EXPECT_TRUE(marl_testing::run_until([&] { return in_view(on_screen(step.match)); }))
        << step.name << ": the match's centre is drawn at " << on_screen(step.match).x() << ", "
        << on_screen(step.match).y();
    expect_offsets_on_screen(step.name);
  }

  // Fitted, a new match scrolls nothing; the page is wholly in view.
  ViewerSideRecord fitted = page(4, {0.9f, 0.9f, 0.05f, 0.01f}, ++current);
  fitted.fit = true;
  side_.assign(fitted);
  ASSERT_TRUE(marl_testing::run_until([&] { return sheet_->height() <= flick_->height(); }));
  expect_offsets_on_screen("fit");
  EXPECT_EQ(number("viewport_x"), 0);
  EXPECT_EQ(number("viewport_y"), 0);
}

}  // namespace
}  // namespace marlpdf::ui
