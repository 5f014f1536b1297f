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
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/qt/find_item.h"
#include "ui/api/viewer_side_view.h"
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
constexpr char mole_contact_sheet[] = "qrc:/MarlPdf/UiTest/MoleContactSheet.qml";
constexpr char product_mark_page[] = "qrc:/MarlPdf/UiTest/ProductMarkPage.qml";
constexpr char clips_board_page[] = "qrc:/MarlPdf/UiTest/ClipsBoardPage.qml";

// A name that lives as long as the program.
const char* intern(std::string name) {
  static std::deque<std::string> names;
  return names.emplace_back(std::move(name)).c_str();
}

// A fresh start: the first-run card with the folders a home offers.
void fill_first_run(AppWindowApi& api) {
  api.candidate_folder_rows()->set_rows(
      {{"Documents", "/home/marl/Documents", true, "/home/marl/Documents"},
       {"Downloads", "/home/marl/Downloads", true, "/home/marl/Downloads"},
       {"Desktop", "/home/marl/Desktop", false, "/home/marl/Desktop"},
       {"Drive (/mnt/data)", "/mnt/data", false, "/mnt/data"}});
  api.write_semantic_search_available(true);
  api.write_update_host_name(QStringLiteral("updates.marlpdf.app"));
  api.write_onboarding_visible(true);
}

// The index progress panel opened with the dock's control.
void expand_progress(QQuickWindow& window, AppWindowApi&) {
  window.setProperty("progress_expanded", true);
}

// An index with a folder, PDFs and tips, as after a first run.
void fill_indexed(AppWindowApi& api) {
  api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents")});
  api.write_indexed_file_count(42);
  api.write_text_file_count(39);
  api.write_scanned_file_count(3);
}

// An indexed library with a query read as `chips`.
void show_chips(AppWindowApi& api, std::vector<marlpdf::ui::QueryChipEntry> chips) {
  fill_indexed(api);
  api.write_query_text(QStringLiteral("x"));
  api.write_query_blank(false);
  api.query_chips()->set_rows(std::move(chips));
}

// Lets the first frames place the layouts.
void settle_layout() {
  QDeadlineTimer layout(300);
  while (!layout.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Moves the pointer to `point` of the window's scene.
void move_pointer(QQuickWindow& window, QPointF point) {
  QMouseEvent move(QEvent::MouseMove, point, point, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &move);
}

// Rests the pointer on the dock's tip line.
void point_at_tip_line(QQuickWindow& window, AppWindowApi&) {
  settle_layout();
  auto* slot = window.findChild<QQuickItem*>(QStringLiteral("slot_15"));
  auto* area = slot ? qobject_cast<QQuickItem*>(
                          slot->parentItem()->property("tip_area").value<QObject*>())
                    : nullptr;
  if (area != nullptr) move_pointer(window, area->mapToScene(QPointF(20, 8)));
}

// A letter page (816 x 1056 logical px at 100 %) as the worker would render
// it: a heading, lines of text as grey bars, and a 4 x 3 table.
QImage sample_page() {
  QImage page(816, 1056, QImage::Format_RGBA8888);
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x20, 0x26, 0x2a));
  painter.drawRect(96, 96, 420, 26);
  painter.setBrush(QColor(0x6b, 0x72, 0x78));
  for (int line = 0; line < 14; ++line) {
    const int y = 160 + line * 24;
    const int width = line % 5 == 4 ? 380 : 624;
    for (int x = 96, word = 0; x < 96 + width; ++word) {
      const int w = 28 + (line * 7 + word * 13) % 60;
      painter.drawRect(x, y, std::min(w, 96 + width - x), 11);
      x += w + 9;
    }
  }
  painter.setPen(QPen(QColor(0x90, 0x98, 0x9c), 1));
  painter.setBrush(Qt::NoBrush);
  for (int row = 0; row <= 4; ++row) painter.drawLine(96, 560 + row * 40, 720, 560 + row * 40);
  for (int col = 0; col <= 3; ++col) painter.drawLine(96 + col * 208, 560, 96 + col * 208, 720);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x6b, 0x72, 0x78));
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) painter.drawRect(112 + col * 208, 574 + row * 40, 90, 11);
  }
  return page;
}

// The viewer's side 0 showing page 3 of a manual.
void fill_viewer_page(AppWindowApi& api, bool with_matches) {
  fill_indexed(api);
  api.write_has_results(with_matches);
  marlpdf::ui::ViewerSideRecord side;
  side.title = QStringLiteral("Relay module manual");
  side.subtitle = QStringLiteral("2 Ratings");
  side.page_image = sample_page();
  side.page = 3;
  side.page_count = 12;
  side.page_width = 816;
  side.page_height = 1056;
  side.open = true;
  if (with_matches) {
    side.match_rects = {{0.2206f, 0.2216f, 0.0760f, 0.0142f},
                        {0.5392f, 0.3125f, 0.0870f, 0.0142f},
                        {0.1176f, 0.4034f, 0.0640f, 0.0142f}};
    side.current_match = 1;
  }
  api.left_side()->assign(side);
}

// A side whose page is on the way (`failed` false) or whose render failed.
void fill_viewer_waiting(AppWindowApi& api, bool failed) {
  fill_indexed(api);
  marlpdf::ui::ViewerSideRecord side;
  side.title = QStringLiteral("f00777.pdf");
  side.page = 1;
  side.page_count = 1;
  side.loading = !failed;
  side.render_failed = failed;
  api.left_side()->assign(side);
}

// A search that the size filter 1–10 MB empties.
void fill_size_filtered_to_nothing(AppWindowApi& api) {
  fill_indexed(api);
  api.write_query_text(QStringLiteral("package"));
  api.write_query_blank(false);
  api.write_published_query_text(QStringLiteral("package"));
  api.write_size_filter(2);
  api.write_empty_result_hint(
      QStringLiteral("Try fewer or different words, or include file names."));
}

// The settings page open over an index of two folders, one skipped.
void fill_settings(AppWindowApi& api) {
  fill_indexed(api);
  api.indexed_folder_rows()->set_rows(
      {QStringLiteral("/home/marl/Documents/Manuals"), QStringLiteral("/home/marl/Papers")});
  api.skipped_folder_rows()->set_rows({QStringLiteral("/home/marl/Documents/Manuals/old")});
  api.write_semantic_search_available(true);
  api.write_semantic_enabled(true);
  api.write_model_status_text(QStringLiteral("Using the English model"));
  api.write_app_version(QStringLiteral("1.4.2"));
  api.write_update_host_name(QStringLiteral("updates.marlpdf.app"));
  api.write_quick_lookup_command(QStringLiteral("\"/opt/MarlPdf/marlpdf\" --query-clipboard"));
  api.write_quick_lookup_help(QStringLiteral(
      "Make a desktop shortcut to MarlPdf, add --query-clipboard to its target, and give it a "
      "shortcut key."));
  api.write_indexed_count_text(QStringLiteral("42 PDFs indexed"));
  api.write_settings_open(true);
}

// Scrolls the settings page's column so that the item named `name` is at
// its top (as far as the column goes).
void scroll_settings_to(QQuickWindow& window, const char* name) {
  auto* view = window.findChild<QQuickItem*>(QStringLiteral("scroll_view"));
  auto* item = window.findChild<QQuickItem*>(QString::fromLatin1(name));
  auto* flick =
      view ? qobject_cast<QQuickItem*>(view->property("contentItem").value<QObject*>()) : nullptr;
  if (flick == nullptr) return;
  const qreal end = std::max<qreal>(flick->property("contentHeight").toReal() - flick->height(), 0);
  auto* content = qobject_cast<QQuickItem*>(flick->property("contentItem").value<QObject*>());
  const qreal top = item && content ? item->mapToItem(content, QPointF(0, 0)).y() - 40 : end;
  flick->setProperty("contentY", std::clamp<qreal>(top, 0, end));
}

void scroll_settings_to_end(QQuickWindow& window) { scroll_settings_to(window, "no such item"); }

// Gives the keyboard focus to the control named `name`, as Tab does.
// Why the last state's actions did not make the state its name says, if they
// did not; the state then fails instead of writing a picture of something else.
std::optional<std::string> g_act_failure;

// Gives the keyboard focus to the shown control named `name`, as a Tab from
// above does; the settings page then brings it into view. Fails the state
// when no shown control has that name, or it does not come into view.
void tab_to(QQuickWindow& window, const char* name) {
  QQuickItem* control = nullptr;
  for (auto* item : window.findChildren<QQuickItem*>(QString::fromLatin1(name))) {
    if (item->isVisible()) {
      control = item;
      break;
    }
  }
  auto* keys = control ? control->findChild<QQuickItem*>(QStringLiteral("key_scope")) : nullptr;
  if (keys == nullptr || !control->isVisible()) {
    g_act_failure = std::string("no shown control named ") + name;
    return;
  }
  keys->forceActiveFocus(Qt::TabFocusReason);
  if (window.activeFocusItem() != keys) {
    g_act_failure = std::string(name) + " did not take the focus";
    return;
  }
  auto* view = window.findChild<QQuickItem*>(QStringLiteral("scroll_view"));
  if (view == nullptr || !view->isVisible()) return;
  const QRectF shown = control->mapRectToItem(view, control->boundingRect());
  if (shown.top() < 0 || shown.bottom() > view->height())
    g_act_failure = std::string(name) + " is not in view";
}

// The viewer pane of the shown window (side 0).
QQuickItem* viewer_pane(QQuickWindow& window) {
  return window.findChild<QQuickItem*>(QStringLiteral("viewer_pane"));
}

// Lets the window run for `ms` (animations play).
void run_for(int ms) {
  QDeadlineTimer until(ms);
  while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The manual's outline on side 0, the shown page inside "2 Ratings".
void add_outline(AppWindowApi& api) {
  marlpdf::ui::ViewerSideRecord side = api.left_side()->record();
  const char* titles[] = {"1 Overview",   "1.1 Features",     "1.2 Applications",
                          "2 Ratings",    "2.1 Coil ratings", "2.2 Contact ratings",
                          "3 Dimensions", "4 Ordering"};
  const int depths[] = {0, 1, 1, 0, 1, 1, 0, 0};
  const int pages[] = {1, 1, 2, 3, 3, 4, 6, 9};
  for (int i = 0; i < 8; ++i) {
    side.outline_rows.push_back({QString::fromUtf8(titles[i]), depths[i], i, pages[i]});
  }
  side.has_outline = true;
  side.current_outline_index = 3;
  side.current_row = 3;
  api.left_side()->assign(side);
}

// A toolbar button of side 0 by its name.
QQuickItem* toolbar_button(QQuickWindow& window, const char* name) {
  QQuickItem* pane = viewer_pane(window);
  return pane ? pane->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
}

// A finished selection on side 0: the pane's drag rectangle and the record
// the controller answers with.
void select_on_page(QQuickWindow& window, AppWindowApi& api, QRectF drag,
                    std::vector<marlpdf::ui::HighlightRect> rects, const QString& label, int words,
                    bool area, bool table, bool table_copied) {
  QQuickItem* pane = viewer_pane(window);
  if (!pane) return;
  pane->setProperty("drag_start_x", drag.left());
  pane->setProperty("drag_start_y", drag.top());
  pane->setProperty("drag_end_x", drag.right());
  pane->setProperty("drag_end_y", drag.bottom());
  pane->setProperty("area_drag", area);
  marlpdf::ui::ViewerSideRecord side = api.left_side()->record();
  side.selection_rects = std::move(rects);
  side.selection_label = label;
  side.selected_count = words;
  side.has_selection = true;
  side.area_selection = area;
  side.table_selection = table;
  side.table_copied = table_copied;
  api.left_side()->assign(side);
}

// Three words of the fourth line selected, as after a text drag.
void select_three_words(QQuickWindow& window, AppWindowApi& api) {
  select_on_page(window, api, QRectF(QPointF(0.1176, 0.1515), QPointF(0.42, 0.163)),
                 {{0.1176f, 0.1515f, 0.0560f, 0.0125f},
                  {0.1850f, 0.1515f, 0.0900f, 0.0125f},
                  {0.2860f, 0.1515f, 0.1340f, 0.0125f}},
                 QStringLiteral("3 words"), 3, false, false, false);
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
  const QString datasheet =
      QStringLiteral("/home/marl/Documents/Datasheets/Heat exchanger datasheet.pdf");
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
  d.title = QStringLiteral("Heat exchanger datasheet.pdf");
  d.subtitle = QStringLiteral("Home › Documents › Datasheets");
  d.file_id = 4;
  d.page_count = 1;
  d.pages = {
      page_row(4, 9, datasheet, QStringLiteral("Circulation [pump] duty and the system [curve]."))};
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

// What a user does to see a tip: moves the pointer onto the first item
// named `name` inside the item named `within` (or anywhere), to (x, y)
// inside it, as a real pointer does (two moves), and lets it rest there.
std::function<void(QQuickWindow&, AppWindowApi&)> rest_pointer_on(const char* within,
                                                                  const char* name, qreal x,
                                                                  qreal y) {
  return [=](QQuickWindow& window, AppWindowApi&) {
    settle_layout();
    QQuickItem* host =
        within ? marl_testing::find_item(window.contentItem(), QString::fromLatin1(within))
               : window.contentItem();
    QQuickItem* item = host ? marl_testing::find_item(host, QString::fromLatin1(name)) : nullptr;
    if (item == nullptr) {
      std::fprintf(stderr, "no %s\n", name);
      return;
    }
    move_pointer(window, item->mapToScene(QPointF(x - 2, y - 2)));
    move_pointer(window, item->mapToScene(QPointF(x, y)));
    QDeadlineTimer rest(600);
    while (!rest.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
}

// Two sides in compare mode (the right one a second page) and `pins`
// pinned pages, the first shown on the left, the second on the right.
void fill_compare(AppWindowApi& api, int pins) {
  fill_viewer_page(api, false);
  marlpdf::ui::ViewerSideRecord right = api.left_side()->record();
  right.title = QStringLiteral("Pump station handbook");
  right.subtitle = QStringLiteral("4 Maintenance");
  right.page = 7;
  right.page_count = 40;
  right.page_image = sample_page();
  api.right_side()->assign(right);
  const QString labels[] = {QStringLiteral("Ratings"),
                            QStringLiteral("Maintenance"),
                            QStringLiteral("Pump station 1998"),
                            QStringLiteral("Wiring diagram of the relay board"),
                            QStringLiteral("Lab notes"),
                            QStringLiteral("Heat exchanger datasheet"),
                            QStringLiteral("Safety"),
                            QStringLiteral("Appendix B: torque tables")};
  std::vector<marlpdf::ui::PinEntry> rows;
  for (int i = 0; i < pins; ++i)
    rows.push_back({QStringLiteral("/home/marl/Documents/%1.pdf").arg(labels[i]), labels[i],
                    i == 0   ? 3
                    : i == 1 ? 7
                             : 12 + i,
                    i < 2 ? i : -1});
  api.pin_rows()->set_rows(std::move(rows));
  api.write_compare_mode(true);
  api.write_active_side(1);
}

// Opens the refine panel (a property of the window itself).
void open_refine_panel(QQuickWindow& window, AppWindowApi&) {
  window.setProperty("refine_open", true);
}

// Each UI change adds the states that show it.
const std::vector<ScreenshotState>& states() {
  static const std::vector<ScreenshotState> table = [] {
    std::vector<ScreenshotState> rows = {
        // Every shared widget in its states.
        {"widgets-dark", {1240, 900}, true, [](AppWindowApi&) {}, widget_gallery},
        {"widgets-light", {1240, 900}, false, [](AppWindowApi&) {}, widget_gallery},
        // Both sprite sheets of the mole, rows labelled.
        {"mascot-sheets", {2640, 900}, true, [](AppWindowApi&) {}, mole_contact_sheet},
        // The product mark at 30 and 60 px.
        {"product-mark-dark", {200, 100}, true, [](AppWindowApi&) {}, product_mark_page},
        {"product-mark-light", {200, 100}, false, [](AppWindowApi&) {}, product_mark_page},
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
        // A folder scope whose name is far wider than the chip: the label is
        // elided, the icon and the focused cross keep their size.
        {"scoped-search-long-name",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_scope_kind(2);
           api.write_scope_name(QStringLiteral(
               "Datasheets of the relay coils and their application notes from 2019 to 2024"));
           api.write_scope_path(QStringLiteral(
               "/home/marl/Documents/Datasheets of the relay coils and their application notes "
               "from 2019 to 2024"));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           settle_layout();
           auto* slot = window.findChild<QQuickItem*>(QStringLiteral("slot_4"));
           auto* chip = slot ? qobject_cast<QQuickItem*>(slot->property("item").value<QObject*>())
                             : nullptr;
           auto* cross =
               chip ? qobject_cast<QQuickItem*>(chip->property("cross").value<QObject*>()) : nullptr;
           auto* scope =
               cross ? qobject_cast<QQuickItem*>(cross->property("key_scope").value<QObject*>())
                     : nullptr;
           if (scope != nullptr) scope->forceActiveFocus(Qt::TabFocusReason);
         }},
        // The search tools card with five recent searches in a tall window.
        {"search-tools-recent",
         {1240, 900},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.recent_searches()->set_rows({QStringLiteral("relay coil"), QStringLiteral("3.3..5V"),
                                            QStringLiteral("\"coil current\""),
                                            QStringLiteral("-motor"),
                                            QStringLiteral("temperature graph")});
         }},
        // The search tools card limited to one PDF.
        {"search-tools-scoped",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_scope_kind(1);
           api.write_scope_name(QStringLiteral("relay-datasheet.pdf"));
           api.write_scope_path(QStringLiteral("/home/marl/Documents/relay-datasheet.pdf"));
         }},
        // Limited to a PDF whose name holds a right-to-left override, as the
        // controller writes it (isolated): the chip, the heading and the
        // status line read "invoice-gnp.pdf", and the words after it keep
        // their order.
        {"search-tools-scoped-reversing-name",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_scope_kind(1);
           api.write_scope_name(QString::fromUtf8("\u2068invoice-\u202E\u202Cgnp.pdf\u2069"));
           api.write_scope_path(
               QString::fromUtf8("\u2068/home/marl/misc/invoice-\u202E\u202Cgnp.pdf\u2069"));
           api.pin_rows()->set_rows(
               {{QString::fromUtf8("\u2068/home/marl/misc/invoice-\u202E\u202Cgnp.pdf\u2069"),
                 QString::fromUtf8("\u2068invoice-\u202E\u202Cgnp\u2069"), 1, -1}});
         }},
        // The search tools card with nothing searched yet.
        {"search-tools", {1240, 800}, true, [](AppWindowApi& api) { fill_indexed(api); }},
        // The search tools card while the library is read.
        {"search-tools-indexing",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_reading_text(true);
           // Few files: the progress details stay closed over the card.
           api.write_read_text_done(3);
           api.write_read_text_total(8);
         }},
        // The add-folder prompt's button under the pointer, and focused.
        {"add-folder-hovered",
         {1240, 800},
         true,
         [](AppWindowApi&) {},
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           settle_layout();
           if (auto* button = window.findChild<QQuickItem*>(QStringLiteral("add_folder_button")))
             move_pointer(window, button->mapToScene(QPointF(20, 10)));
         }},
        {"add-folder-focused",
         {1240, 800},
         true,
         [](AppWindowApi&) {},
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           settle_layout();
           auto* button = window.findChild<QQuickItem*>(QStringLiteral("add_folder_button"));
           auto* scope =
               button ? qobject_cast<QQuickItem*>(button->property("key_scope").value<QObject*>())
                      : nullptr;
           if (scope != nullptr) scope->forceActiveFocus(Qt::TabFocusReason);
         }},
        // A chip of every kind, a hint and one chip too wide for the row.
        {"query-chips",
         {1480, 800},
         true,
         [](AppWindowApi& api) {
           show_chips(api, {{"", "Phrase", QStringLiteral("\u201crelay coil\u201d"), false},
                            {"", "Without", "motor", false},
                            {"", "At least", "3.3 V", false},
                            {"also:PWM", "Also", "PWM", false},
                            {"facet:chart", "Looks for", "charts", false},
                            {"", "", "Add a unit to 50", true}});
         }},
        // A chip wider than the row: capped and elided, the rest cut off.
        {"query-chip-elided",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           show_chips(api,
                      {{"", "Phrase",
                        QStringLiteral("\u201ca very long phrase that runs far past the right "
                                       "edge of the results pane, so the chip is capped at the "
                                       "pane and its text ends in an ellipsis\u201d"),
                        false},
                       {"", "Without", "motor", false}});
         }},
        // The dock with its first tip, which has an action, under the pointer.
        {"dock-tip",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         point_at_tip_line},
        // The pause text in the tip's place, the pointer on it: no link look.
        {"dock-paused-tip",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_indexing_paused_text(
               QStringLiteral("Indexing is paused because the disk is full."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         point_at_tip_line},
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
        // Compare mode with two pages and three pins (left, right, neither).
        {"compare-pins", {1400, 900}, true, [](AppWindowApi& api) { fill_compare(api, 3); }},
        // Eight pins in a narrow compare view: the chips shrink.
        {"compare-pins-narrow",
         {1000, 700},
         true,
         [](AppWindowApi& api) {
           fill_compare(api, 8);
           api.write_maximize_viewer(true);
         }},
        // A chip's menu open.
        {"compare-pin-menu",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_compare(api, 3); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           settle_layout();
           right_click(window, "pins_strip", "pointer", 20);
         }},
        // The clips board with two clips, the pointer on the first.
        {"clips-board",
         {520, 380},
         true,
         [](AppWindowApi&) {},
         clips_board_page,
         [](QQuickWindow& window, AppWindowApi&) {
           settle_layout();
           move_pointer(window, QPointF(120, 140));
         }},
        // The pointer on the split: the handle's accent line.
        {"split-hovered",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           move_pointer(window, QPointF(window.property("split_position").toDouble(), 300));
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
        // A pin that could not be saved.
        {"toast-save-failed",
         {980, 640},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow&, AppWindowApi& api) {
           api.show_toast(QStringLiteral(
               "Could not save pins: Permission denied at path \"/home/u/.config/MarlPdf\""));
         }},
        // A toast in a window whose middle is over the dock's ring: the toast
        // stays above the dock.
        {"toast-dock",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow&, AppWindowApi& api) {
           api.show_toast(QStringLiteral("Pinned addfont"));
         }},
        // The viewer with nothing open.
        {"viewer-empty", {1400, 900}, true, [](AppWindowApi& api) { fill_indexed(api); }},
        // Another file's page on its way, and one whose render failed.
        {"viewer-loading", {1400, 900}, true,
         [](AppWindowApi& api) { fill_viewer_waiting(api, false); }},
        {"viewer-render-failed", {1400, 900}, true,
         [](AppWindowApi& api) { fill_viewer_waiting(api, true); }},
        // A page with its matches, the sparkle at its peak.
        {"viewer-matches",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           run_for(1000);
           if (QQuickItem* pane = viewer_pane(window)) pane->setProperty("sparkle_progress", 0.35);
         }},
        // Three words selected, the bar below them.
        {"viewer-word-selection",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         select_three_words},
        // A table area after a table copy.
        {"viewer-table-selection",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, false); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi& api) {
           select_on_page(window, api, QRectF(QPointF(0.11, 0.525), QPointF(0.89, 0.69)), {},
                          QStringLiteral("4×3"), 12, true, true, true);
         }},
        // The page menu open over a word selection.
        {"viewer-menu",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi& api) {
           select_three_words(window, api);
           if (QQuickItem* pane = viewer_pane(window)) {
             QMetaObject::invokeMethod(pane, "show_page_menu", Q_ARG(QVariant, 180.0),
                                       Q_ARG(QVariant, 220.0));
           }
         }},
        // The viewer over the whole window at 200 %.
        {"viewer-maximized-200",
         {1400, 900},
         true,
         [](AppWindowApi& api) {
           fill_viewer_page(api, true);
           marlpdf::ui::ViewerSideRecord side = api.left_side()->record();
           side.fit = false;
           side.zoom = 2;
           api.left_side()->assign(side);
           api.write_maximize_viewer(true);
         }},
        // The viewer's toolbar and navigators.
        // A narrow viewer: no search button, no page label.
        {"viewer-toolbar-narrow",
         {900, 800},
         true,
         [](AppWindowApi& api) {
           fill_viewer_page(api, true);
           add_outline(api);
         }},
        // A compare side's toolbar: side 0, active, its page pinned (side 1
        // stays empty until compare mode binds it).
        {"viewer-toolbar-compare",
         {1400, 900},
         true,
         [](AppWindowApi& api) {
           fill_viewer_page(api, false);
           add_outline(api);
           marlpdf::ui::ViewerSideRecord side = api.left_side()->record();
           side.pinned = true;
           side.favourite = true;
           api.left_side()->assign(side);
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow&, AppWindowApi& api) { api.write_compare_mode(true); }},
        // Compare sides too narrow for every toolbar button: the least used
        // are in the "More actions" menu (open on the left side) and the
        // zoom choices in one menu button.
        {"viewer-compare-narrow-overflow",
         {1000, 700},
         true,
         [](AppWindowApi& api) { fill_compare(api, 3); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           settle_layout();
           if (QQuickItem* toolbar = toolbar_button(window, "viewer_toolbar"))
             QMetaObject::invokeMethod(toolbar, "open_overflow_menu");
         }},
        // "Width" chosen: the page spans the viewer.
        {"viewer-zoom-width",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           if (QQuickItem* pane = viewer_pane(window)) {
             QMetaObject::invokeMethod(pane, "viewer_pane_set_zoom_centered",
                                       Q_ARG(QVariant, pane->property("width_zoom")));
           }
         }},
        // The pointer near the match navigator, which has faded in.
        {"viewer-match-navigator",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           if (QQuickItem* nav = toolbar_button(window, "match_navigator")) {
             // Two moves, as a real pointer makes: the page reports where
             // the pointer is on the moves after it entered.
             move_pointer(window, nav->mapToScene(QPointF(89, 39)));
             move_pointer(window, nav->mapToScene(QPointF(90, 39)));
           }
         }},
        // The contents panel filtered to "rat".
        {"viewer-contents-filtered",
         {1400, 900},
         true,
         [](AppWindowApi& api) {
           fill_viewer_page(api, true);
           add_outline(api);
           marlpdf::ui::ViewerSideRecord side = api.left_side()->record();
           std::vector<marlpdf::ui::ContentsRow> rows;
           for (const auto& row : side.outline_rows) {
             if (row.title.contains(QStringLiteral("rat"), Qt::CaseInsensitive))
               rows.push_back(row);
           }
           side.outline_rows = rows;
           side.contents_filter = QStringLiteral("rat");
           side.current_row = 0;
           side.contents_shown = true;
           api.left_side()->assign(side);
         }},
        // The pointer resting on the pin button: its tip.
        {"viewer-toolbar-tooltip",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) {
           if (QQuickItem* pin = toolbar_button(window, "pin_button")) {
             move_pointer(window, pin->mapToScene(QPointF(17, 20)));
           }
         }},
        // The selection bar's clear button hovered: its tip.
        {"viewer-clear-tip",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_viewer_page(api, true); },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi& api) {
           select_three_words(window, api);
           QCoreApplication::processEvents();
           if (QQuickItem* clear = toolbar_button(window, "clear_face")) {
             move_pointer(window, clear->mapToScene(QPointF(15, 15)));
           }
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
        // Typed on after a search that found nothing: until the new text's
        // search is published the area stays empty.
        {"search-running",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_published_query_text(QStringLiteral("zzqx"));
           api.write_query_text(QStringLiteral("hyphenation"));
           api.write_query_blank(false);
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
        // The first-run card on a fresh start, and in a short window.
        {"first-run", {1240, 800}, true, fill_first_run},
        {"first-run-short", {1000, 640}, true, fill_first_run},
        // The index progress panel per stage.
        {"progress-finding",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_scanning(true);
           api.write_scan_folders_searched(14);
           api.write_scan_pdfs_found(42);
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        {"progress-reading",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_reading_text(true);
           api.write_scan_pdfs_found(120);
           api.write_read_text_done(37);
           api.write_read_text_total(120);
           api.write_index_current_file(QStringLiteral("relay-datasheet-rev-c.pdf"));
           api.write_scanned_file_count(4);
           api.write_text_file_count(33);
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        {"progress-ocr-paused",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_indexed_file_count(120);
           api.write_text_file_count(116);
           api.write_scanned_file_count(4);
           api.write_ocr_enabled(false);
           api.write_ocr_pages_waiting(18);
           api.write_ocr_done_pages(2);
           api.write_ocr_pages_total(20);
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        // OCR under way when the disk runs full: the pause under the header.
        {"progress-disk-full",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_indexed_file_count(120);
           api.write_text_file_count(116);
           api.write_scanned_file_count(4);
           api.write_ocr_pages_waiting(50);
           api.write_ocr_pages_total(50);
           api.write_index_current_file(QStringLiteral("scanned-invoices-2019.pdf"));
           api.write_index_detail_count(1);
           api.write_indexing_paused_text(
               QStringLiteral("Indexing is paused because the disk is full."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        // The disk ran full while text was read: the text stage ended short
        // and waits, and so does OCR; no file is named as in hand.
        {"progress-disk-full-text-unread",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_indexed_file_count(23);
           api.write_text_file_count(23);
           api.write_scanned_file_count(2);
           api.write_read_text_done(5);
           api.write_read_text_total(40);
           api.write_ocr_pages_waiting(12);
           api.write_ocr_pages_total(12);
           api.write_indexing_paused_text(
               QStringLiteral("Indexing is paused because the disk is full."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        // OCR's turn, its engine cannot start: why, and what brings it back.
        {"progress-ocr-cannot-start",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_indexed_file_count(34);
           api.write_text_file_count(33);
           api.write_scanned_file_count(1);
           api.write_ocr_enabled(true);
           api.write_ocr_pages_waiting(20);
           api.write_ocr_pages_total(20);
           api.write_index_current_file(QStringLiteral("ltxdoc-scan.pdf"));
           api.write_index_detail_count(1);
           api.write_ocr_unavailable_text(QStringLiteral(
               "OCR could not start: Failed to create detection predictor: Protobuf parsing "
               "failed. Run scripts/setup to put the OCR models back; OCR starts by itself "
               "once the files are in place."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        {"progress-meaning-download",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           api.write_indexed_file_count(120);
           api.write_text_file_count(120);
           api.write_semantic_enabled(true);
           api.write_model_downloading(true);
           api.write_model_download_progress(0.4f);
           api.write_model_status_text(QStringLiteral("Downloading model: 18 of 45 MB"));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         expand_progress},
        // The refine panel with no filter set.
        {"refine-panel",
         {1240, 900},
         true,
         [](AppWindowApi& api) { fill_indexed(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        // Newest first, modified this week and an author: "Clear filters".
        {"refine-filters",
         {1240, 900},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_sort_order(1);
           api.write_modified_filter(2);
           api.write_author_filter(QStringLiteral("Ann Lee"));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        // Newest first with results at the window's least height: the panel
        // scrolls above the results, and the dock keeps its place.
        {"refine-clear-filters-min-height",
         {1240, 640},
         true,
         [](AppWindowApi& api) {
           fill_results(api);
           api.write_sort_order(1);
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        // An empty result of a size filter under the open panel, at the
        // window's usual and least heights: the state starts below the tabs
        // and scrolls above the dock.
        {"refine-no-results",
         {1240, 800},
         true,
         fill_size_filtered_to_nothing,
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        {"refine-no-results-min-height",
         {1240, 640},
         true,
         fill_size_filtered_to_nothing,
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        // Results under the open panel at the window's usual height.
        {"refine-results",
         {1240, 800},
         true,
         [](AppWindowApi& api) { fill_results(api); },
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        // A value range refused for its unit, the message in the notice colour.
        {"refine-value-refused",
         {1240, 900},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_value_min_text(QStringLiteral("3"));
           api.write_value_unit_text(QStringLiteral("furlong"));
           api.write_value_filter_error(
               QStringLiteral("Unknown unit \u201cfurlong\u201d \u2014 try V, mA, k\u03a9, MHz, "
                              "\u00b5F or \u00b0C"));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         open_refine_panel},
        // A long summary in the narrow column beside the viewer, cut by "…".
        {"results-summary-long",
         {900, 800},
         true,
         [](AppWindowApi& api) {
           fill_results(api);
           api.write_preview_visible(true);
           api.write_result_summary(QStringLiteral(
               "4 matches in 2 PDFs \u00b7 filtered \u00b7 newest first \u00b7 close spellings"));
           api.write_result_timing(QStringLiteral("48 ms"));
         }},
        // An overlay placeholder (settings) over the window.
        {"overlay", {1240, 800}, true, [](AppWindowApi& api) { api.write_settings_open(true); }},
        // The dialogs and notices over an indexed window.
        {"ocr-consent",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_ocr_pages_waiting(1234);
           api.write_ocr_consent_visible(true);
         }},
        {"notice-updated",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_notice_kind(QStringLiteral("updated"));
           api.write_notice_title(QStringLiteral("Updated to MarlPdf 0.5.1"));
           api.write_notice_body(QStringLiteral(
               "See what changed in this version.\n\nMarlPdf is rescanning your PDFs in the "
               "background to improve search results. You can keep searching while it works."));
           api.write_notice_close_label(QStringLiteral("Close"));
           api.write_notice_link_label(QStringLiteral("What\u2019s new"));
           api.write_notice_visible(true);
         }},
        {"notice-reindex",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.write_notice_kind(QStringLiteral("reindex"));
           api.write_notice_title(QStringLiteral("Updating your library"));
           api.write_notice_body(
               QStringLiteral("MarlPdf is rescanning your PDFs in the background to improve "
                              "search results. You can keep searching while it works."));
           api.write_notice_visible(true);
         }},
        {"copy-picker-open",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.duplicate_copies()->set_rows(
               {{QStringLiteral("Pump manual.pdf"), QStringLiteral("Documents \u203a Manuals"),
                 QStringLiteral("/home/marl/Documents/Manuals/Pump manual.pdf")},
                {QStringLiteral("Pump manual.pdf"), QStringLiteral("srv \u203a Papers"),
                 QStringLiteral("/srv/Papers/Pump manual.pdf")},
                {QStringLiteral("Pump manual.pdf"), QStringLiteral("Downloads"),
                 QStringLiteral("/home/marl/Downloads/Pump manual.pdf")}});
           api.write_duplicate_page(4);
           api.write_duplicate_picker_visible(true);
         }},
        {"copy-picker-reveal",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_indexed(api);
           api.duplicate_copies()->set_rows(
               {{QStringLiteral("report.pdf"), QStringLiteral("Home"),
                 QStringLiteral("/home/marl/report.pdf")},
                {QStringLiteral("report.pdf"), QStringLiteral("Downloads"),
                 QStringLiteral("/home/marl/Downloads/report.pdf")}});
           api.write_duplicate_reveal(true);
           api.write_duplicate_picker_visible(true);
         }},
        // The settings page: at the top, scrolled to the bottom, the update
        // states, a failed model download, the OCR consent over it.
        {"settings-top", {1240, 800}, true, fill_settings},
        {"settings-bottom",
         {1240, 800},
         true,
         fill_settings,
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { scroll_settings_to_end(window); }},
        {"settings-update",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_settings(api);
           api.write_update_available(true);
           api.write_update_status_text(QStringLiteral("MarlPdf 1.5.0 is available."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { scroll_settings_to(window, "updates_card"); }},
        {"settings-update-failed",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_settings(api);
           api.write_update_available(true);
           api.write_update_needs_download(true);
           api.write_update_status_text(
               QStringLiteral("Update failed: the download's SHA-256 does not match."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { scroll_settings_to(window, "updates_card"); }},
        // "Copy command" reached by Tab from above: its command line in view.
        {"settings-copy-command-focused",
         {1240, 800},
         true,
         fill_settings,
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { tab_to(window, "copy_command"); }},
        // "Retry download" reached by Tab from above: the whole message in view.
        {"settings-retry-focused",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_settings(api);
           api.write_model_download_failed(true);
           api.write_model_status_text(QStringLiteral(
               "Download failed: model.onnx: the server closed the connection before the whole "
               "file came, so nothing was kept; try again when the network is back."));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { tab_to(window, "retry_button"); }},
        {"settings-model-failed",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_settings(api);
           api.write_model_download_failed(true);
           api.write_model_status_text(
               QStringLiteral("Download failed: model.onnx: checksum mismatch"));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { scroll_settings_to(window, "model_status"); }},
        // A failed download whose message is longer than its line: wrapped.
        {"settings-model-failed-long",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_settings(api);
           api.write_model_download_failed(true);
           api.write_model_status_text(QStringLiteral(
               "Download failed: model.onnx: could not read the model hub's file list: http "
               "status: 404"));
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { scroll_settings_to(window, "model_status"); }},
        // The keyboard-and-mouse list, whose drag row wraps.
        {"settings-shortcuts",
         {1240, 800},
         true,
         fill_settings,
         "qrc:/MarlPdf/Ui/Main.qml",
         [](QQuickWindow& window, AppWindowApi&) { scroll_settings_to(window, "keys_card"); }},
        {"settings-ocr-consent",
         {1240, 800},
         true,
         [](AppWindowApi& api) {
           fill_settings(api);
           api.write_ocr_enabled(false);
           api.request_ocr_toggle(true);
         }},
        // The pointer resting on the header's Settings button: its fill,
        // its hovered icon and its tip.
        {"header-button-hovered",
         {1240, 800},
         true,
         fill_indexed,
         "qrc:/MarlPdf/Ui/Main.qml",
         rest_pointer_on(nullptr, "slot_3", 18, 18)},
        // The pointer resting on the mole low in the dock: the counts tip
        // above the pointer.
        {"dock-counts-tip",
         {1240, 800},
         true,
         fill_indexed,
         "qrc:/MarlPdf/Ui/Main.qml",
         rest_pointer_on(nullptr, "slot_15", 38, 62)},
        // The pointer resting on a pin chip's cross: its tip alone.
        {"compare-unpin-tip",
         {1400, 900},
         true,
         [](AppWindowApi& api) { fill_compare(api, 3); },
         "qrc:/MarlPdf/Ui/Main.qml",
         rest_pointer_on("pins_strip", "unpin_button", 10, 10)},
        // The contents panel open, the pointer resting on its close button.
        {"viewer-contents-close-tip",
         {1400, 900},
         true,
         [](AppWindowApi& api) {
           fill_viewer_page(api, true);
           add_outline(api);
           marlpdf::ui::ViewerSideRecord side = api.left_side()->record();
           side.contents_shown = true;
           api.left_side()->assign(side);
         },
         "qrc:/MarlPdf/Ui/Main.qml",
         rest_pointer_on("contents_panel", "close_button", 15, 15)},
        // The settings page over the window, the pointer on the header's
        // Settings button beneath the backdrop: nothing beneath lights up.
        {"settings-over-header",
         {1240, 800},
         true,
         fill_settings,
         "qrc:/MarlPdf/Ui/Main.qml",
         rest_pointer_on(nullptr, "slot_3", 18, 18)},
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
  // A state shows a settled window: the search for its text has been
  // published, unless the state says what was published.
  if (api.published_query_text().isEmpty()) api.write_published_query_text(api.query_text());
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
  g_act_failure.reset();
  if (state.act) state.act(window, api);
  if (g_act_failure) {
    std::fprintf(stderr, "%s: %s\n", state.name, g_act_failure->c_str());
    return false;
  }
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
