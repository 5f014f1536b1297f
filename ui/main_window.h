// Creating the main window from the QML module MarlPdf.Ui.
//
// All functions run on the UI thread, after the QGuiApplication (or
// QApplication) exists.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <expected>
#include <memory>

#include "ui/api/app_window_api.h"
#include "ui/embedded_fonts.h"

namespace marlpdf::ui {

struct MainWindow {
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;  // owned by the engine
};

// 4x multisampling for every window created afterwards, so shapes are
// antialiased. Call before the first window exists.
void set_default_surface_format();

// Loads qrc:/MarlPdf/Ui/Main.qml in a new engine with `api` attached as its
// AppWindowApi and the page-image provider installed, and gives the window
// its icon. The window is created hidden (the GUI start shows it). A QML
// error or a missing root window gives the engine's error text. `api` must
// outlive the returned engine.
std::expected<MainWindow, QString> load_main_window(AppWindowApi& api);
// The same with another root file (tests of the failure paths).
std::expected<MainWindow, QString> load_main_window(AppWindowApi& api, const QUrl& url);

}  // namespace marlpdf::ui
