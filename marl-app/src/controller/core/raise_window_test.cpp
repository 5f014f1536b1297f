/*
 * Runs raise_main_window over windows that are hidden, minimised, both or neither, then over null,
 * without needing a display.
 */
#include "controller/core/raise_window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>

namespace marlpdf::controller {
namespace {

TEST(RaiseMainWindow, ShowsAHiddenOrMinimisedWindow) {
  // Must come before the QGuiApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps hold of argc and argv, so both are declared before it and outlive it.
  int argc = 1;
  char name[] = "marlpdf";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  const struct {
    const char* name;
    bool shown;
    Qt::WindowStates states;
  } rows[] = {
      {"hidden in the tray", false, Qt::WindowNoState},
      {"minimised", true, Qt::WindowMinimized},
      {"hidden and minimised", false, Qt::WindowMinimized},
      {"already in front", true, Qt::WindowNoState},
  };
  for (const auto& row : rows) {
    QWindow window;
    window.resize(200, 100);
    window.setWindowStates(row.states);
    if (row.shown) window.show();
    raise_main_window(&window);
    EXPECT_TRUE(window.isVisible()) << row.name;
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized) << row.name;
  }
  raise_main_window(nullptr);  // a window that is gone: nothing
}

}  // namespace
}  // namespace marlpdf::controller
