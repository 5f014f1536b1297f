// Where the X server offers no direct rendering the window draws with Qt
// Quick's software renderer, which repaints only the parts of the window
// that changed. What the window shows after a run of such frames must be
// what a fresh render of the same state shows, and a shape that a clip
// cuts away entirely must leave nothing anywhere.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "ui/embedded_fonts.h"
#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace marlpdf::ui {
namespace {

// The pixels where two pictures of the window differ; -1 when their sizes
// do.
int differing_pixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) ++n;
  return n;
}

// Shows the window and draws its first frame. Each grabWindow() draws one
// more frame, only where something changed, into the window's own buffer and
// returns that buffer: a partial update is seen as the user sees it.
QImage first_frame(QQuickWindow& window) {
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  return window.grabWindow();
}

struct Scene {
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;

  QObject* named(const char* name) const { return window->findChild<QObject*>(name); }
  void set(const char* name, const char* property, const QVariant& value) const {
    QObject* object = named(name);
    ASSERT_NE(object, nullptr) << name;
    object->setProperty(property, value);
  }
};

Scene make_scene(const QByteArray& qml) {
  Scene scene;
  scene.engine = std::make_unique<QQmlEngine>();
  scene.engine->addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(scene.engine.get());
  component.setData(qml, QUrl(QStringLiteral("qrc:/partial_repaint_scene.qml")));
  scene.window.reset(qobject_cast<QQuickWindow*>(component.create()));
  EXPECT_NE(scene.window, nullptr) << component.errorString().toStdString();
  return scene;
}

using Step = std::function<void(const Scene&)>;

Step set(const char* name, const char* property, QVariant value) {
  return [=](const Scene& s) { s.set(name, property, value); };
}

// A scene of the window's own components, changed step by step with a
// frame after each; `expected` puts a fresh scene in the state the last
// frame must show.
struct Case {
  const char* what;
  const char* qml;
  std::vector<Step> steps;
  std::vector<Step> expected;
};

TEST(PartialRepaint, ShapesCutAwayByAClipLeaveNothingBehind) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  const Case cases[] = {
      {"an icon scrolled out of a clipping view, a notch at a time",
       R"(import QtQuick
import MarlPdf.Ui
Window {
  width: 200; height: 200; color: "white"
  Flickable {
    objectName: "view"; x: 20; y: 100; width: 100; height: 60; clip: true
    contentWidth: 100; contentHeight: 400
    Icon { objectName: "icon"; x: 40; y: 4; kind: Icon.Close; size: 18; color: "black" }
  }
})",
       {set("view", "contentY", 10), set("view", "contentY", 20), set("view", "contentY", 30)},
       {set("view", "contentY", 30), set("icon", "visible", false)}},
      {"icons in a clipping panel that closes to nothing",
       R"(import QtQuick
import MarlPdf.Ui
Window {
  width: 200; height: 200; color: "white"
  Item {
    objectName: "panel"; x: 20; y: 40; width: 160; height: 80; clip: true
    Icon { objectName: "icon"; x: 10; y: 50; kind: Icon.Search; size: 18; color: "black" }
    Icon { objectName: "chevron"; x: 120; y: 50; kind: Icon.ChevronDown; size: 18; color: "black" }
  }
})",
       {set("panel", "height", 40), set("panel", "height", 0)},
       {set("panel", "height", 0), set("icon", "visible", false),
        set("chevron", "visible", false)}},
      {"an icon of a row pushed below the end of its list",
       R"(import QtQuick
import MarlPdf.Ui
Window {
  width: 200; height: 200; color: "white"
  Item {
    x: 0; y: 20; width: 200; height: 100; clip: true
    Item {
      objectName: "row"; y: 60; width: 200; height: 30
      Icon { objectName: "icon"; x: 150; y: 6; kind: Icon.Star; size: 18; color: "black" }
    }
  }
})",
       {set("row", "y", 90), set("row", "y", 120)},
       {set("row", "y", 120), set("icon", "visible", false)}},
      {"a match sparkle on a page scrolled out of its view",
       R"(import QtQuick
import MarlPdf.Ui
Window {
  width: 200; height: 200; color: "white"
  Flickable {
    objectName: "view"; x: 20; y: 100; width: 160; height: 80; clip: true
    contentWidth: 160; contentHeight: 400
    Item { x: 60; y: 20; MatchSparkle { objectName: "sparkle"; box_width: 22; progress: 0.35 } }
  }
})",
       {set("view", "contentY", 12), set("view", "contentY", 24), set("view", "contentY", 36)},
       {set("view", "contentY", 36), set("sparkle", "visible", false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scene lived = make_scene(c.qml);
    ASSERT_NE(lived.window, nullptr);
    first_frame(*lived.window);
    QImage shown;
    for (const Step& step : c.steps) {
      step(lived);
      shown = lived.window->grabWindow();
    }
    const Scene fresh = make_scene(c.qml);
    ASSERT_NE(fresh.window, nullptr);
    for (const Step& step : c.expected) step(fresh);
    EXPECT_EQ(differing_pixels(shown, first_frame(*fresh.window)), 0);
  }
}

// The settings page turned by the wheel: its folder rows' × buttons pass
// under the page's header and out of its view.
TEST(PartialRepaint, TheSettingsPageScrolledLeavesNoTrail) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  const auto open_settings = [](AppWindowApi& api) -> std::expected<MainWindow, QString> {
    api.indexed_folder_rows()->reset_rows({"/home/marl/Documents", "/home/marl/Downloads"});
    auto main = load_main_window(api);
    if (main) api.write_settings_open(true);
    return main;
  };
  // The page in place, its entrance over, frame by frame.
  const auto scroll_view = [](QQuickWindow& window) -> QObject* {
    const auto settled = [&] {
      QObject* group = window.findChild<QObject*>("card_group");
      QObject* card = window.findChild<QObject*>("card");
      if (group == nullptr || card == nullptr) return false;
      const qreal rest = (window.height() - card->property("height").toReal()) / 2;
      return group->property("opacity").toReal() == 1.0 && card->property("y").toReal() == rest;
    };
    EXPECT_TRUE(marl_testing::run_until([&] {
      window.grabWindow();
      return settled();
    }));
    QObject* view = window.findChild<QObject*>("scroll_view");
    return view ? view->property("contentItem").value<QObject*>() : nullptr;
  };
  AppWindowApi api;
  auto main = open_settings(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  first_frame(*main->window);
  QObject* view = scroll_view(*main->window);
  ASSERT_NE(view, nullptr);
  QImage shown;
  // Three notches of the wheel, as the view scrolls them.
  for (int notch = 1; notch <= 3; ++notch) {
    view->setProperty("contentY", notch * 40);
    shown = main->window->grabWindow();
  }

  AppWindowApi fresh_api;
  auto fresh = open_settings(fresh_api);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().toStdString();
  first_frame(*fresh->window);
  QObject* fresh_view = scroll_view(*fresh->window);
  ASSERT_NE(fresh_view, nullptr);
  fresh_view->setProperty("contentY", 120);
  // A window made anew and resized, by an even step so that the centred
  // page keeps whole pixels: every pixel drawn again.
  fresh->window->resize(fresh->window->size() + QSize(2, 0));
  fresh->window->grabWindow();
  fresh->window->resize(fresh->window->size() - QSize(2, 0));
  EXPECT_EQ(differing_pixels(shown, fresh->window->grabWindow()), 0);
}

}  // namespace
}  // namespace marlpdf::ui
