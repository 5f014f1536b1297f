// Creating the main window from the QML module MarlPdf.Ui.
//
// All functions run on the UI thread, after the QGuiApplication (or
// QApplication) exists.
#pragma once

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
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
// AppWindowApi and the page-image and mascot-sheet providers installed, and
// gives the window its icon. The window is created hidden (the GUI start
// shows it). A QML error or a missing root window gives the engine's error
// text. `api` must outlive the returned engine.
std::expected<MainWindow, QString> load_main_window(AppWindowApi& api);
// The same with another root file (tests of the failure paths).
std::expected<MainWindow, QString> load_main_window(AppWindowApi& api, const QUrl& url);

// load_main_window in two steps, for work done between them and values
// written to `api` there and in `before_objects`: begin makes the engine and
// starts reading the window's components on the engine's loader thread;
// finish waits for the reading, runs `before_objects`, and only then makes
// the window's objects, with the values written by then (so nothing is made
// twice).
struct MainWindowLoad {
  std::unique_ptr<QQmlApplicationEngine> engine;
  QUrl url;
  AppWindowApi* api = nullptr;
  // The reading under way; the engine keeps what it reads by address.
  std::unique_ptr<QQmlComponent> reading;
};
MainWindowLoad begin_main_window_load(AppWindowApi& api);
MainWindowLoad begin_main_window_load(AppWindowApi& api, const QUrl& url);
// `before_objects` runs once the components are read, right before the
// objects are made: the last moment for values the first frame is made with.
std::expected<MainWindow, QString> finish_main_window_load(
    MainWindowLoad load, const std::function<void()>& before_objects = {});

// The files of the window's overlays that `api`'s values show (the ones
// Main.qml's slots load by file: onboarding, OCR consent, notice), relative
// to the module's folder. Those the first frame shows are read while the
// window's objects are made.
QStringList shown_overlay_files(const AppWindowApi& api);

}  // namespace marlpdf::ui
