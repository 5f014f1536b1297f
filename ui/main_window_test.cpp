#include "ui/main_window.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>

#include "testing/qt/printers.h"
#include "testing/qt/signal_recorder.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace marlpdf::ui {
namespace {

TEST(MainWindow, LoadsTitledHiddenWithItsSizeLimitsAndIcon) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  QQuickWindow& window = *main->window;
  EXPECT_EQ(window.title(), "MarlPdf");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.minimumSize(), QSize(980, 640));
  EXPECT_EQ(window.size(), QSize(1240, 800));
  EXPECT_FALSE(window.icon().isNull());
}

TEST(MainWindow, ClosingAsksTheController) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  AppWindowApi api;
  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  main->window->show();
  api.write_query_text("x");
  EXPECT_EQ(main->window->property("search_field_text").toString(), "x");
  marl_testing::SignalRecorder recorder(api);
  // What the platform sends when the user closes the window.
  QCloseEvent close;
  QCoreApplication::sendEvent(main->window, &close);
  EXPECT_EQ(recorder.callbacks(), QStringList{"close_requested"});
  EXPECT_FALSE(main->window->isVisible());
}

}  // namespace
}  // namespace marlpdf::ui
