// Renders the main window and the widget gallery in named states to
// <folder>/<state>.png, on the offscreen platform with the software
// renderer.
//
//   marlpdf_ui_screenshots [FOLDER] [STATE...]
//
// FOLDER defaults to build/screenshots; without STATE every state of the
// table is rendered. A state is a window size, a theme, a function that
// fills the window's interface the way the controller would, and the root
// QML file (the main window unless named).
#include <QtQml/qqmlextensionplugin.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/main_window.h"

Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)
Q_IMPORT_QML_PLUGIN(MarlPdf_UiTestPlugin)

namespace {

using marlpdf::ui::AppWindowApi;

struct ScreenshotState {
  const char* name;
  QSize size;
  bool dark;
  std::function<void(AppWindowApi&)> fill;
  const char* root = "qrc:/MarlPdf/Ui/Main.qml";
};

constexpr char widget_gallery[] = "qrc:/MarlPdf/UiTest/WidgetGallery.qml";

// Each UI change adds the states that show it.
const std::vector<ScreenshotState>& states() {
  static const std::vector<ScreenshotState> table = {
      // The first start: nothing indexed, no query.
      {"fresh-dark", {1240, 800}, true, [](AppWindowApi&) {}},
      {"fresh-light", {1240, 800}, false, [](AppWindowApi&) {}},
      // Every shared widget in its states.
      {"widgets-dark", {1240, 900}, true, [](AppWindowApi&) {}, widget_gallery},
      {"widgets-light", {1240, 900}, false, [](AppWindowApi&) {}, widget_gallery},
  };
  return table;
}

bool render(const ScreenshotState& state, const QDir& folder) {
  AppWindowApi api;
  api.write_dark_mode(state.dark);
  state.fill(api);
  auto main = marlpdf::ui::load_main_window(api, QUrl(QString::fromLatin1(state.root)));
  if (!main) {
    std::fprintf(stderr, "%s: %s\n", state.name, qPrintable(main.error()));
    return false;
  }
  QQuickWindow& window = *main->window;
  window.resize(state.size);
  window.show();
  // Focus shows only in the active window.
  window.requestActivate();
  QDeadlineTimer activation(2000);
  while (!window.isActive() && !activation.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const QImage image = window.grabWindow();
  const QString path = folder.filePath(QString::fromLatin1(state.name) + ".png");
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "%s: could not render or write %s\n", state.name, qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), image.width(), image.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  marlpdf::ui::set_default_surface_format();
  QGuiApplication app(argc, argv);
  if (auto fonts = marlpdf::ui::register_embedded_fonts(); !fonts) {
    std::fprintf(stderr, "%s\n", qPrintable(fonts.error()));
    return 1;
  }
  const QStringList args = app.arguments().mid(1);
  const QDir folder(args.isEmpty() ? QStringLiteral(MARL_BINARY_DIR "/screenshots") : args[0]);
  if (!folder.mkpath(".")) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
    return 1;
  }
  const QStringList wanted = args.mid(1);
  int rendered = 0;
  int failed = 0;
  for (const ScreenshotState& state : states()) {
    if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(state.name))) continue;
    render(state, folder) ? ++rendered : ++failed;
  }
  std::printf("%d passed, %d failed\n", rendered, failed);
  return failed == 0 && rendered > 0 ? 0 : 1;
}
