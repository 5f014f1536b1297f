/*
 * Loads the main window in this process and checks it from C++: its fixed properties, how it
 * handles a close, a part that comes and goes with its data, the theme its objects are made in,
 * and the error text of a failed load. The tests that load a window write state through an
 * AppWindowApi and read the outcome from QML properties and named child objects, so those names
 * tie the tests to the QML. Fonts are registered before a load, and a result is checked before it
 * is dereferenced. Two tests load a Main.qml of their own from a temporary folder.
 */
#include "ui/main_window.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <optional>

#include "testing/qt/printers.h"
#include "ui/app_icon.h"
#include "testing/qt/signal_recorder.h"

// Pulls the statically linked QML plugin into the test binary, so that the engine can resolve the
// module's types.
Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace marlpdf::ui {
namespace {

TEST(MainWindow, LoadsTitledHiddenWithItsSizeLimitsAndIcon) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  // Declared before the load result, so it is destroyed after the engine that refers to it.
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  QQuickWindow& window = *main->window;
  EXPECT_EQ(window.title(), "MarlPdf");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.minimumSize(), QSize(980, 640));
  EXPECT_EQ(window.size(), QSize(1240, 800));
  EXPECT_EQ(window.icon().availableSizes(), app_icon_sizes());
}

TEST(MainWindow, WindowsAreMultisampled) {
  // Changes the default of the whole process, so windows that later tests create in the same run
  // get it too.
  set_default_surface_format();
  EXPECT_EQ(QSurfaceFormat::defaultFormat().samples(), 4);
}

TEST(MainWindow, ClosingAsksTheController) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  main->window->show();
  api.write_query_text("x");
  EXPECT_EQ(main->window->property("search_field_text").toString(), "x");
  // Attached only now, so the list compared below holds nothing from showing the window or writing
  // the query.
  marl_testing::SignalRecorder recorder(api);
  // What the platform sends when the user closes the window.
  QCloseEvent close;
  // sendEvent delivers the event before it returns, so the outcome can be checked without running
  // the event loop.
  QCoreApplication::sendEvent(main->window, &close);
  EXPECT_EQ(recorder.callbacks(), QStringList{"close_requested"});
  EXPECT_FALSE(main->window->isVisible());
}

TEST(MainWindow, TheQueryChipRowExistsWhileThereAreChips) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  auto* slot = main->window->findChild<QObject*>("slot_9");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->property("item").value<QObject*>(), nullptr);
  // One row is enough to fill the slot, and the empty list below must clear it again. Both happen
  // within set_rows, as no event loop runs in between.
  api.query_chips()->set_rows({{"", "Phrase", "power supply", false}});
  EXPECT_NE(slot->property("item").value<QObject*>(), nullptr);
  api.query_chips()->set_rows({});
  EXPECT_EQ(slot->property("item").value<QObject*>(), nullptr);
}

// A root whose child notes the theme's flag when it is made.
constexpr char kThemeProbeRoot[] = R"(import QtQuick
import MarlPdf.Ui
Window {
    readonly property bool dark_when_made: probe.dark_when_made
    Item {
        id: probe
        property bool dark_when_made: !Theme.dark
        Component.onCompleted: dark_when_made = Theme.dark
    }
}
)";

struct ThemeAtCreationRow {
  const char* name;
  bool dark_before_load;
  // With nullopt the hook writes nothing, and the value from before the load stands.
  std::optional<bool> dark_in_hook;  // written by before_objects
  bool expected;
};

// The hook's value must win over the one written before begin: in "light from the hook" dark mode
// is true at begin, false after the hook, and the probe must have seen false.
TEST(MainWindow, ItsObjectsAreMadeInTheThemeOfDarkMode) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("Main.qml"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kThemeProbeRoot);
  // Closing flushes the buffered text to disk before an engine reads the file.
  file.close();
  for (const ThemeAtCreationRow& row : std::vector<ThemeAtCreationRow>{
           {"light", false, std::nullopt, false},
           {"dark", true, std::nullopt, true},
           {"light from the hook", true, false, false},
           {"dark from the hook", false, true, true},
       }) {
    SCOPED_TRACE(row.name);
    AppWindowApi api;
    api.write_dark_mode(row.dark_before_load);
    auto load = begin_main_window_load(api, QUrl::fromLocalFile(file.fileName()));
    auto main = finish_main_window_load(std::move(load), [&] {
      if (row.dark_in_hook) api.write_dark_mode(*row.dark_in_hook);
    });
    ASSERT_TRUE(main.has_value()) << main.error().toStdString();
    // The probe starts as the opposite of the theme and is assigned once on completion, which also
    // ends its binding. A theme that changed only after the objects were made would therefore show
    // up here as the wrong value.
    EXPECT_EQ(main->window->property("dark_when_made").toBool(), row.expected);
  }
}

struct BrokenRootRow {
  const char* name;
  // The first two rows fail as QML, and the syntax error stands after the line break, hence
  // "Main.qml:2". The third is valid QML whose root is an Item, so only the check for a window can
  // refuse it.
  QByteArray qml;
  const char* error;  // part of the error text
};

TEST(MainWindow, AQmlErrorOrAMissingWindowIsTheEnginesErrorText) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const BrokenRootRow& row : std::vector<BrokenRootRow>{
           {"syntax error", "import QtQuick\nItem { width: }", "Main.qml:2"},
           {"unknown type", "import QtQuick\nNoSuchWindow {}", "NoSuchWindow is not a type"},
           {"not a window", "import QtQuick\nItem {}", "no root window"},
       }) {
    SCOPED_TRACE(row.name);
    QFile file(dir.filePath("Main.qml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(row.qml);
    file.close();
    AppWindowApi api;
    // Each row reuses the same URL. The load makes a new engine, so no component cached from the
    // previous row is used.
    auto main = load_main_window(api, QUrl::fromLocalFile(file.fileName()));
    ASSERT_FALSE(main.has_value());
    EXPECT_TRUE(main.error().contains(row.error)) << main.error().toStdString();
  }
}

}  // namespace
}  // namespace marlpdf::ui
