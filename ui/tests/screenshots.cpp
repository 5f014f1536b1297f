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

#include "testing/qt/find_item.h"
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

// A styled snippet as the controller builds it: the runs between [ and ]
// highlighted in the theme's colour.
QString styled(const QString& text, bool dark) {
  QString out = text;
  out.replace(QLatin1Char('['),
              QStringLiteral("<b><font color=\"%1\">")
                  .arg(dark ? QStringLiteral("#ffd27a") : QStringLiteral("#8a5a00")));
  out.replace(QLatin1Char(']'), QStringLiteral("</font></b>"));
  return out;
}

marlpdf::ui::CardPageRow page_row(int file_id, int page, const QString& path, const QString& text) {
  marlpdf::ui::CardPageRow row;
  row.file_id = file_id;
  row.page = page;
  row.path = path;
  row.snippet = QString(text).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  row.snippet_dark = styled(text, true);
  row.snippet_light = styled(text, false);
  return row;
}

// Results for "pump curve": an OCR card, kind chips, a page range, a
// missing line, the viewer on one of the pages, a folded card, a card with
// more pages than it lists.
void fill_results(AppWindowApi& api) {
  using marlpdf::ui::CardRow;
  fill_indexed(api);
  api.write_query_text(QStringLiteral("pump curve"));
  api.write_query_blank(false);
  const QString manual = QStringLiteral("/home/marl/Documents/Manuals/Centrifugal pumps.pdf");
  const QString scan = QStringLiteral("/home/marl/Documents/Scans/Pump station 1998.pdf");
  const QString notes = QStringLiteral("/home/marl/Documents/Notes/Lab notes.pdf");
  const QString spec = QStringLiteral("/home/marl/Documents/Specs/Heat exchanger spec.pdf");
  CardRow a;
  a.title = QStringLiteral("Centrifugal pumps.pdf");
  a.subtitle = QStringLiteral("Home › Documents › Manuals");
  a.file_id = 1;
  a.page_count = 5;
  a.hidden_pages = 2;
  auto a1 = page_row(1, 12, manual,
                     QStringLiteral("The [pump] [curve] shows head against flow for three impeller "
                                    "diameters; the best efficiency point lies near 42 m³/h."));
  a1.heading = QStringLiteral("Performance");
  a1.badge = QStringLiteral("Chart");
  a1.chrome = QStringLiteral("Chapter 4 · Selecting a pump");
  a1.page_range = QStringLiteral("pp. 12–13");
  auto a2 = page_row(1, 15, manual,
                     QStringLiteral("Read the operating point where the system [curve] crosses the "
                                    "[pump] [curve] and check the NPSH margin before ordering."));
  auto a3 = page_row(1, 31, manual,
                     QStringLiteral("Table 7 lists [pump] sizes with their rated head and flow."));
  a3.heading = QStringLiteral("Sizes");
  a3.badge = QStringLiteral("Table");
  a.pages = {a1, a2, a3};
  CardRow b;
  b.title = QStringLiteral("Pump station 1998.pdf");
  b.subtitle = QStringLiteral("Home › Documents › Scans");
  b.file_id = 2;
  b.page_count = 1;
  auto b1 = page_row(2, 4, scan,
                     QStringLiteral("Station 3: the [pump] delivers 80 l/s at 25 m; the wet well "
                                    "level follows the inflow."));
  b1.from_ocr = true;
  b1.missing = QStringLiteral("Missing: curve");
  b.pages = {b1};
  CardRow c;
  c.title = QStringLiteral("Lab notes.pdf");
  c.subtitle = QStringLiteral("Home › Documents › Notes");
  c.file_id = 3;
  c.page_count = 2;
  c.collapsed = true;
  c.pages = {page_row(3, 2, notes, QStringLiteral("[pump] test, [curve] fit"))};
  CardRow d;
  d.title = QStringLiteral("Heat exchanger spec.pdf");
  d.subtitle = QStringLiteral("Home › Documents › Specs");
  d.file_id = 4;
  d.page_count = 1;
  d.pages = {
      page_row(4, 9, spec, QStringLiteral("Circulation [pump] duty and the system [curve]."))};
  api.result_cards()->set_rows({a, b, c, d});
  api.write_has_results(true);
  api.write_result_summary(QStringLiteral("7 matches in 4 PDFs"));
  api.left_side()->write_file_id(1);
  api.left_side()->write_page(15);
  api.left_side()->write_open(true);
}

// A right click on the first item named `name` inside the window's item
// named `within`, `dx` px from its left edge.
void right_click(QQuickWindow& window, const char* within, const char* name, qreal dx) {
  QQuickItem* host = marl_testing::find_item(window.contentItem(), QString::fromLatin1(within));
  QQuickItem* item = marl_testing::find_item(host, QString::fromLatin1(name));
  if (item == nullptr) {
    std::fprintf(stderr, "no %s under %s\n", name, within);
    return;
  }
  const QPointF at = item->mapToScene(QPointF(dx, item->height() / 2));
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, at, Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  }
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
        // Results: badges, chips, a range, a missing line, the selected
        // page, a folded card and a show-more button.
        {"results", {1240, 800}, true, fill_results},
        // The list ends with the weaker-matches footer.
        {"results-weaker",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_results(api);
           // Fewer and folded cards, so that the footer shows.
           auto rows = api.result_cards()->rows();
           rows[0].collapsed = true;
           rows.resize(3);
           api.result_cards()->set_rows(std::move(rows));
           api.write_weaker_hidden_count(3);
         }},
        // The card menu, then the page-row menu.
        {"results-card-menu",
         {1240, 800},
         true,
         fill_results,
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           right_click(window, "slot_12", "header_pointer", 120);
         }},
        {"results-row-menu",
         {1240, 800},
         true,
         fill_results,
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           right_click(window, "slot_12", "pointer", 160);
         }},
        // Only weaker matches were found.
        {"no-match",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_query_text(QStringLiteral("volt ohm relay"));
           api.write_query_blank(false);
           api.write_weaker_hidden_count(12);
           api.write_words_not_found(QStringLiteral("volt, ohm"));
         }},
        // Nothing found in a folder scope with a filter: three buttons.
        {"no-results",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_query_text(QStringLiteral("impeller "));
           api.write_query_blank(false);
           api.write_scope_kind(2);
           api.write_scope_name(QStringLiteral("Manuals"));
           api.write_modified_filter(2);
           api.write_empty_result_hint(
               QStringLiteral("Nothing in Manuals. Search everywhere to look in all your PDFs."));
         }},
        // The History list and the empty Favourites tab.
        {"history-list",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.history_rows()->set_rows(
               {{QStringLiteral("Centrifugal pumps.pdf"),
                 QStringLiteral("Home › Documents › Manuals"),
                 QStringLiteral("/home/marl/Documents/Manuals/Centrifugal pumps.pdf"), true},
                {QStringLiteral("Pump station 1998.pdf"),
                 QStringLiteral("Home › Documents › Scans"),
                 QStringLiteral("/home/marl/Documents/Scans/Pump station 1998.pdf"), false},
                {QStringLiteral("Lab notes.pdf"), QStringLiteral("Home › Documents › Notes"),
                 QStringLiteral("/home/marl/Documents/Notes/Lab notes.pdf"), false}});
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { window.setProperty("active_tab", 1); }},
        {"favourites-empty",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { window.setProperty("active_tab", 2); }},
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
