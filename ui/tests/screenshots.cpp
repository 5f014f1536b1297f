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
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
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
  // What the user does in the shown window before the picture (window
  // state, pointer); animations then run to their end.
  std::function<void(QQuickWindow&, AppWindowApi&)> act = nullptr;
};

constexpr char widget_gallery[] = "qrc:/MarlPdf/UiTest/WidgetGallery.qml";

// A name that lives as long as the program.
const char* intern(std::string name) {
  static std::deque<std::string> names;
  return names.emplace_back(std::move(name)).c_str();
}

// An index with a folder, PDFs and tips, as after a first run.
void fill_indexed(AppWindowApi& api) {
  api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents")});
  api.write_indexed_file_count(42);
  api.write_text_file_count(39);
  api.write_scanned_file_count(3);
  api.tips()->set_rows(
      {{QStringLiteral("pin"),
        QStringLiteral("Press P to pin the page you are reading, and compare it later.")}});
}

// Each UI change adds the states that show it.
const std::vector<ScreenshotState>& states() {
  static const std::vector<ScreenshotState> table = [] {
    std::vector<ScreenshotState> rows = {
        // Every shared widget in its states.
        {"widgets-dark", {1240, 900}, true, [](AppWindowApi&) {}, widget_gallery},
        {"widgets-light", {1240, 900}, false, [](AppWindowApi&) {}, widget_gallery},
    };
    // The main window's states, each in both themes.
    const std::vector<ScreenshotState> window_states = {
        // The first start: nothing indexed, no query.
        {"fresh", {1240, 800}, true, [](AppWindowApi&) {}},
        // The field focused, a completion after the typed text.
        {"search-completion",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_completion_base(QStringLiteral("relay"));
           api.write_completion_base_length(5);
           api.write_completion_suffix(QStringLiteral(" coil"));
           api.write_query_text(QStringLiteral("relay"));
         }},
        // A search limited to a folder, its chips, a sort order set.
        {"scoped-search",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_scope_kind(2);
           api.write_scope_name(QStringLiteral("Manuals"));
           api.write_scope_path(QStringLiteral("/home/marl/Documents/Manuals"));
           api.write_query_text(QStringLiteral("relay coil year:2021"));
           api.write_query_blank(false);
           api.write_sort_order(1);
           api.write_case_sensitive(true);
           api.query_chips()->set_rows({{"term", "", "relay", false},
                                        {"term", "", "coil", false},
                                        {"year", "year", "2021", false}});
         }},
        // The dock with a tip.
        {"dock-tip", {1240, 800}, true, [](AppWindowApi& api) { fill_indexed(api); }},
        // The dock while text is read: progress and the chevron.
        {"dock-indexing",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_reading_text(true);
           api.write_read_text_done(37);
           api.write_read_text_total(120);
         }},
        // The History tab, empty.
        {"history",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { window.setProperty("active_tab", 1); }},
        // The viewer column with pinned pages.
        {"viewer-pins",
         {1400, 900},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.pin_rows()->set_rows({{"/home/marl/a.pdf", "a.pdf · 3", 3, 0}});
         }},
        // Compare mode: the viewer fills the window, two sides.
        {"viewer-compare",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow&, AppWindowApi& api) { api.write_compare_mode(true); }},
        // The pointer on the split: the handle's accent line.
        {"split-hovered",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           const double x = window.property("split_position").toDouble();
           QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), QPointF(x, 300), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier);
           QCoreApplication::sendEvent(&window, &move);
         }},
        // A toast near the bottom.
        {"toast",
         {980, 640},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow&, AppWindowApi& api) {
           api.show_toast(QStringLiteral("Copied the page text"));
         }},
        // An overlay placeholder (settings) over the window.
        {"overlay", {1240, 800}, true, [](AppWindowApi& api) { api.write_settings_open(true); }},
    };
    for (const ScreenshotState& state : window_states) {
      for (const bool dark : {true, false}) {
        ScreenshotState themed = state;
        themed.dark = dark;
        themed.name = intern(std::string(state.name) + (dark ? "-dark" : "-light"));
        rows.push_back(std::move(themed));
      }
    }
    return rows;
  }();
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
  if (state.act) state.act(window, api);
  // Slides, fades and tooltips run to their end.
  QDeadlineTimer settle(700);
  while (!settle.hasExpired()) {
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
