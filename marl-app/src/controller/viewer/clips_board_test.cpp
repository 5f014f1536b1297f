// The clips board: its placement, refit and snap arithmetic as tables, and
// the board itself on a started controller with the real clips window from
// the QML module (offscreen), created by the main window's engine; a float
// of a real selection rendered by the real interactive worker.

#include "controller/viewer/clips_board.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <cmath>
#include <limits>
#include <memory>

#include "controller/core/window_callbacks.h"
#include "controller/viewer/selection.h"
#include "controller/viewer/viewer_open.h"
#include "testing/controller_fixture.h"
#include "testing/viewer_side_fixture.h"
#include "ui/api/app_window_api.h"
#include "ui/api/clips_window_api.h"
#include "ui/app_icon.h"
#include "ui/clip_image_provider.h"

namespace marlpdf::controller::board {
namespace {

ClipRecord clip(float x, float y, float w, float h) { return {{}, x, y, w, h, 0}; }

TEST(ClipsArithmetic, SnapRule) {
  struct Row {
    const char* name;
    std::vector<ClipRecord> clips;  // the dragged clip is the last
    float px, py;
    float x, y;
  };
  const Row rows[] = {
      {"alone: unchanged", {clip(0, 0, 100, 50)}, -37.5f, 12.25f, -37.5f, 12.25f},
      {"10 px right of another's right edge, overlapping: abuts",
       {clip(0, 0, 100, 100), clip(0, 0, 50, 50)},
       110,
       30,
       100,
       50},  // and then bottom edges aligned, 20 px off
      {"30 px away: no snap", {clip(0, 0, 100, 100), clip(0, 0, 50, 50)}, 130, 30, 130, 30},
      {"equal distances: the earlier clip wins",
       {clip(0, 0, 100, 100), clip(120, 0, 100, 100), clip(0, 0, 20, 20)},
       110,
       40,
       100,
       40},
      {"equal distances on one clip: the earlier candidate wins",
       // left edges aligned (0) and right edge on the left edge (0 - 20 =
       // -20): px -10 is 10 from both.
       {clip(0, 0, 100, 100), clip(0, 0, 20, 20)},
       -10,
       40,
       0,
       40},
      {"not near vertically: no snap",
       {clip(0, 0, 100, 100), clip(0, 0, 50, 50)},
       110,
       130,
       110,
       130},
      {"y snaps with the new x", {clip(0, 0, 100, 100), clip(0, 0, 100, 40)}, 5, 110, 0, 100},
  };
  for (const auto& row : rows) {
    const QPointF at = snap_clip(row.clips, row.clips.size() - 1, row.px, row.py);
    EXPECT_FLOAT_EQ(at.x(), row.x) << row.name;
    EXPECT_FLOAT_EQ(at.y(), row.y) << row.name;
  }
}

TEST(ClipsArithmetic, PlacementAndFit) {
  std::vector<ClipRecord> clips;
  EXPECT_EQ(new_clip_place(clips, 30, 20), QPointF(0, 0));
  EXPECT_EQ(fit_clips(clips).width, 0);

  clips = {clip(0, 0, 100.2f, 50)};
  // A wider clip goes under the last one, right edges aligned.
  const QPointF under = new_clip_place(clips, 150, 40);
  EXPECT_FLOAT_EQ(under.x(), -49.8f);
  EXPECT_FLOAT_EQ(under.y(), 50);
  clips.push_back(clip(under.x(), under.y(), 150, 40));
  const BoardFit fit = fit_clips(clips);
  EXPECT_FLOAT_EQ(fit.shift_x, -49.8f);
  EXPECT_FLOAT_EQ(fit.shift_y, 0);
  EXPECT_EQ(fit.width, 150);
  EXPECT_EQ(fit.height, 90);
  EXPECT_FLOAT_EQ(clips[0].x, 49.8f);
  EXPECT_FLOAT_EQ(clips[1].x, 0);

  // A NaN coordinate is left out of the box.
  std::vector<ClipRecord> odd = {clip(10, 10, 5.5f, 5), clip(std::nanf(""), 20, 5, 5)};
  const BoardFit odd_fit = fit_clips(odd);
  EXPECT_FLOAT_EQ(odd_fit.shift_x, 10);
  EXPECT_FLOAT_EQ(odd_fit.shift_y, 10);
  EXPECT_EQ(odd_fit.height, 15);
}

TEST(ClipsArithmetic, RoundingAndResolution) {
  struct Round {
    double in;
    int out;
  };
  const Round rounds[] = {{2.5, 3},
                          {-2.5, -3},
                          {2.49, 2},
                          {std::nan(""), 0},
                          {1e12, std::numeric_limits<int>::max()},
                          {-1e12, std::numeric_limits<int>::min()}};
  for (const auto& r : rounds) EXPECT_EQ(rounded_px(r.in), r.out) << r.in;

  struct Dpi {
    float width, ratio, x0, x1, page_width;
    float dpi;
  };
  const Dpi dpis[] = {
      {300, 1, 0.1f, 0.6f, 612, 144.0f * 300 / (0.5f * 612)},  // twice the screen density
      {300, 2, 0.1f, 0.6f, 612, 144.0f * 600 / (0.5f * 612)},
      {2000, 2, 0.1f, 0.2f, 612, 600},  // at most 600
      {10, 1, 0.0f, 1.0f, 612, 72},     // at least 72
      {300, 1, 0.5f, 0.5f, 0, 600},     // an empty span counts as 1 pt
  };
  for (const auto& d : dpis)
    EXPECT_NEAR(float_dpi(d.width, d.ratio, d.x0, d.x1, d.page_width), d.dpi, 0.01f) << d.width;
  EXPECT_EQ(float_dpi(std::nanf(""), 1, 0, 1, 612), 72);
}

// A main window made by a QML engine of its own (the board's window comes
// from the main window's engine), at (100, 200).
struct QmlMainWindow {
  QmlMainWindow() {
    engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nWindow { width: 800; height: 600 }", QUrl());
    window = qobject_cast<QQuickWindow*>(component.create());
    if (window == nullptr) throw std::runtime_error(component.errorString().toStdString());
    window->setPosition(100, 200);
  }
  ~QmlMainWindow() { delete window; }

  std::unique_ptr<QQmlApplicationEngine> engine = std::make_unique<QQmlApplicationEngine>();
  QQuickWindow* window = nullptr;
};

class ClipsBoardTest : public marl_testing::ControllerFixture {
 protected:
  void SetUp() override {
    home_.write_settings([](auto& s) { s.check_updates = false; });
    start();
    qml_ = std::make_unique<QmlMainWindow>();
    main_ = qml_->window;
  }
  void TearDown() override {
    controller_.reset();
    qml_.reset();
  }
  void float_area(QRectF area, std::string name = "a.pdf", int page = 2) {
    ViewerPageRequest request;
    request.file_name = std::move(name);
    request.page = page;
    request.file_id = 7;
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    open_float_board(controller_->handle, *api_, main_, request, image, area);
  }
  ClipsBoard* board() { return ClipsBoard::of(main_); }
  void h_reset() {
    controller_->handle.viewer->with([](ViewerState& v) {
      for (auto& side : v.sides) side.open_request.reset();
    });
  }
  // Within the half pixel a window move rounds away.
  static bool same_place(QPointF a, QPointF b) {
    return std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5;
  }
  std::vector<QRectF> rows() {
    std::vector<QRectF> out;
    for (const auto& r : board()->api().clips()->rows())
      out.emplace_back(r.x, r.y, r.width, r.height);
    return out;
  }
  // Where clip `i` is on the screen.
  QPointF on_screen(std::size_t i) {
    const auto& r = board()->api().clips()->rows()[i];
    return QPointF(board()->board_window()->position()) + QPointF(r.x, r.y);
  }

  std::unique_ptr<QmlMainWindow> qml_;
  QQuickWindow* main_ = nullptr;
};

// A clip's accessible name holds its file's name isolated: a right-to-left
// override in it ends at once and reaches neither the name nor ", page".
TEST_F(ClipsBoardTest, AClipNamesItsFileIsolated) {
  float_area(QRectF(0, 0, 100, 50), "invoice-\u202Egnp.pdf", 1);
  ASSERT_NE(board(), nullptr);
  EXPECT_EQ(board()->api().clips()->rows().at(0).label.toStdString(),
            "\u2068invoice-\u202E\u202Cgnp.pdf\u2069, page 1");
}

TEST_F(ClipsBoardTest, FloatsStackRefitAndCloseOnTheBoard) {
  EXPECT_EQ(board(), nullptr);
  // A first float: a window of the clip's size where the selection was.
  float_area(QRectF(30.4, 40.6, 100.2, 50));
  ASSERT_NE(board(), nullptr);
  QQuickWindow* window = board()->board_window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->position(), QPoint(130, 241));
  EXPECT_EQ(board()->api().board_width(), 101);
  EXPECT_EQ(board()->api().board_height(), 50);
  EXPECT_EQ(window->title(), QStringLiteral("MarlPdf clips"));
  EXPECT_EQ(window->icon().availableSizes(), ui::app_icon_sizes());
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(board()->api().clips()->rows()[0].label, QStringLiteral("a.pdf, page 2"));
  EXPECT_EQ(board()->api().clips()->rows()[0].image, QUrl(QStringLiteral("image://clip/1")));

  // A second, wider clip: under the first, right edges aligned; the board
  // grows left and the window moves left, the first clip stays put.
  const QPointF first = on_screen(0);
  float_area(QRectF(0, 0, 150, 40), "b.pdf", 9);
  EXPECT_TRUE(same_place(on_screen(0), first));
  EXPECT_EQ(board()->api().board_width(), 150);
  EXPECT_EQ(board()->api().board_height(), 90);
  EXPECT_EQ(window->position().x(), 130 - 50);

  // Dragged above and left of all others: the board grows, the other clip
  // stays where it is on screen.
  const QPointF second = on_screen(1);
  emit board()->api().drag_clip(0, -200, -300);
  EXPECT_TRUE(same_place(on_screen(1), second));
  EXPECT_EQ(rows()[0].topLeft(), QPointF(0, 0));

  // A tiny selection gives an 8 x 8 clip.
  float_area(QRectF(0, 0, 4, 3));
  EXPECT_EQ(rows()[2].size(), QSizeF(8, 8));
  EXPECT_EQ(board()->image_count(), 3u);

  // Resize sets the size, only drag moves.
  emit board()->api().resize_clip(1, 250, 125);
  EXPECT_EQ(rows()[1].size(), QSizeF(250, 125));
  EXPECT_TRUE(same_place(on_screen(1), second));

  // Closing the clips: the last one hides the window, its picture goes.
  emit board()->api().close_clip(2);
  emit board()->api().close_clip(0);
  EXPECT_TRUE(window->isVisible());
  emit board()->api().close_clip(0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(board()->image_count(), 0u);

  // Floating again shows the same window at the new place.
  float_area(QRectF(5, 6, 20, 20));
  EXPECT_EQ(board()->board_window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->position(), QPoint(105, 206));
}

TEST_F(ClipsBoardTest, BadInputChangesNothing) {
  // No board yet: nothing.
  on_close_clip(main_, 0);
  on_drag_clip(main_, 0, 1, 1);
  on_resize_clip(main_, 0, 1, 1);
  on_open_clip_page(controller_->handle, main_, 0);
  EXPECT_EQ(board(), nullptr);

  float_area(QRectF(0, 0, 100, 50));
  float_area(QRectF(0, 0, 100, 50));
  const std::vector<QRectF> before = rows();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int serial = api_->toast_serial();
  for (int index : {-1, 2}) {
    emit board()->api().close_clip(index);
    emit board()->api().drag_clip(index, 5, 5);
    emit board()->api().resize_clip(index, 50, 50);
    emit board()->api().open_clip_page(index);
  }
  for (float bad : {0.0f, -3.0f, inf, nan}) emit board()->api().resize_clip(0, bad, 40);
  for (float bad : {inf, nan}) emit board()->api().drag_clip(0, bad, 4);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(api_->toast_serial(), serial);
  EXPECT_EQ(board()->api().board_height(), 100);
}

// A board whose window could not be made leaves nothing behind: the board
// made later serves its own clips' pictures.
TEST_F(ClipsBoardTest, ABoardThatCouldNotBeMadeLeavesTheNextOneItsPictures) {
  // Without its import path the engine cannot make the board's window.
  const QStringList paths = qml_->engine->importPathList();
  qml_->engine->setImportPathList({});
  const int serial = api_->toast_serial();
  float_area(QRectF(0, 0, 40, 30));
  EXPECT_EQ(board(), nullptr);
  EXPECT_EQ(api_->toast_serial(), serial + 1);
  EXPECT_TRUE(api_->toast_text().startsWith("Could not float the area: "));

  qml_->engine->setImportPathList(paths);
  qml_->engine->clearComponentCache();
  float_area(QRectF(0, 0, 40, 30));
  ASSERT_NE(board(), nullptr) << api_->toast_text().toStdString();
  const QUrl url = board()->api().clips()->rows().at(0).image;
  auto* provider = dynamic_cast<QQuickImageProvider*>(
      qml_->engine->imageProvider(QString::fromLatin1(ui::clip_image_provider_id)));
  ASSERT_NE(provider, nullptr);
  QSize size;
  const QImage served = provider->requestImage(url.path().mid(1), &size, QSize());
  ASSERT_FALSE(served.isNull()) << url.toString().toStdString();
  EXPECT_EQ(served.pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(ClipsBoardTest, OpeningAClipPicksTheSide) {
  float_area(QRectF(0, 0, 100, 50), "c.pdf", 4);
  struct Row {
    bool compare;
    int active;
    int side;
  };
  for (const Row row : {Row{false, 1, 0}, Row{true, 0, 0}, Row{true, 1, 1}}) {
    h_reset();
    api_->write_compare_mode(row.compare);
    api_->write_active_side(row.active);
    emit board()->api().open_clip_page(0);
    const auto shown = take_viewer_side_page(controller_->handle, row.side);
    ASSERT_TRUE(shown) << row.compare << row.active;
    EXPECT_EQ(shown->file_name, "c.pdf");
    EXPECT_EQ(shown->page, 4);
    EXPECT_FALSE(take_viewer_side_page(controller_->handle, 1 - row.side));
  }
}

// Floats through the real interactive worker: the side's page is rendered
// at the float's resolution and its selection cut out onto the board.
class FloatRender : public marl_testing::ViewerSideFixture {
 protected:
  void SetUp() override {
    ViewerSideFixture::SetUp();
    qml_ = std::make_unique<QmlMainWindow>();
  }
  void TearDown() override {
    controller_.reset();
    qml_.reset();
  }
  QPointer<QQuickWindow> main() const { return qml_->window; }
  // Waits for side 0's selection to be resolved.
  bool run_until_label_settles() {
    return marl_testing::run_until([&] {
      const QString label = api_->side(0)->selection_label();
      return !label.isEmpty() && label != QStringLiteral("Reading text…");
    });
  }
  ClipsBoard* board() const { return ClipsBoard::of(qml_->window); }
  std::unique_ptr<QmlMainWindow> qml_;
};

TEST_F(FloatRender, ASelectionIsRenderedOntoTheBoard) {
  ASSERT_TRUE(show(request(manual("float.pdf", "Coil resistance 400 ohm"), 9, 1)));
  // An area around the first two lines (they start 72 pt down the page).
  const marl_core::records::NormRect rect{0.0625f, 0.0625f, 0.5625f, 0.1875f};
  stage::on_selection_made(h(), *api_, 0, rect.x0, rect.y0, rect.x1, rect.y1, true);
  ASSERT_TRUE(run_until_label_settles());

  // 300 px on screen for half the page's width (306 pt): 144 x 300 / 306
  // = 141 dpi, 600 x 195 px of the page's 1200 x 1553.
  on_float_page(h(), *api_, main(), 0, 30, 40, 300, 80);
  ASSERT_TRUE(marl_testing::run_until([&] { return board() && !board()->clips().empty(); }));
  ASSERT_EQ(board()->clips().size(), 1u);
  const ClipRecord& clip = board()->clips()[0];
  EXPECT_EQ(clip.request.file_name, "float.pdf");
  EXPECT_EQ(clip.request.page, 1);
  EXPECT_EQ(QSizeF(clip.width, clip.height), QSizeF(300, 80));
  EXPECT_TRUE(board()->board_window()->isVisible());
  EXPECT_EQ(board()->board_window()->position(), QPoint(130, 240));

  const QImage image = board()->picture(0);
  EXPECT_NEAR(image.width(), 600, 2);
  EXPECT_NEAR(image.height(), 195, 2);
  EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
  // White paper with the lines' dark glyphs on it.
  int dark = 0, white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(image.pixel(x, y));
      dark += grey < 100;
      white += grey > 240;
    }
  }
  EXPECT_GT(dark, 200) << "the text is on the clip";
  EXPECT_GT(white, image.width() * image.height() / 2) << "on white paper";

  // A render that fails (a page past the end) says so; the board stays.
  h().viewer->with([](ViewerState& v) { v.sides[0].open_request->page = 99; });
  const int toasts = api_->toast_serial();
  on_float_page(h(), *api_, main(), 0, 30, 40, 300, 80);
  ASSERT_TRUE(marl_testing::run_until([&] { return api_->toast_serial() != toasts; }));
  EXPECT_TRUE(api_->toast_text().startsWith("Could not float the area: "))
      << api_->toast_text().toStdString();
  EXPECT_EQ(board()->clips().size(), 1u);
  EXPECT_EQ(board()->image_count(), 1u);
}

TEST_F(FloatRender, NothingSelectedIsNothingToFloat) {
  ASSERT_TRUE(show(request(manual("bare.pdf", "x"), 9, 1)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    bool selected;
    float width;
  };
  for (const Row row : {Row{false, 100}, Row{true, nan}}) {
    if (row.selected) {
      stage::on_selection_made(h(), *api_, 0, 0.2f, 0.5f, 0.6f, 0.7f, true);
      ASSERT_TRUE(run_until_label_settles());
    }
    const int toasts = api_->toast_serial();
    on_float_page(h(), *api_, main(), 0, 10, 10, row.width, 100);
    EXPECT_EQ(api_->toast_serial(), toasts + 1) << row.selected;
    EXPECT_EQ(api_->toast_text(), "Nothing to float here") << row.selected;
  }
  EXPECT_EQ(board(), nullptr);
}

// The window's float_page has one handler, the board's: installing the
// selection handlers after it leaves floating working.
TEST_F(FloatRender, FloatingDoesNotHangOnTheOrderOfInstallation) {
  ASSERT_TRUE(show(request(manual("order.pdf", "Coil resistance 400 ohm"), 9, 1)));
  stage::on_selection_made(h(), *api_, 0, 0.0625f, 0.0625f, 0.5625f, 0.1875f, true);
  ASSERT_TRUE(run_until_label_settles());
  WindowCallbacks callbacks(*api_);
  board::install_board_handlers(callbacks, h(), main());
  stage::install_selection_handlers(callbacks, h());
  controller_->callbacks->clear();
  emit api_->float_page(0, 30, 40, 300, 80);
  ASSERT_TRUE(marl_testing::run_until([&] { return board() && !board()->clips().empty(); }))
      << api_->toast_text().toStdString();
  EXPECT_EQ(board()->clips()[0].request.file_name, "order.pdf");
}

}  // namespace
}  // namespace marlpdf::controller::board
