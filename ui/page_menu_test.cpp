// The page menu of the main window over a word selection: the entries that
// cannot be chosen are drawn as disabled, in both themes, and the pointer
// resting on one leaves no entry highlighted.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QMouseEvent>
#include <QTest>
#include <map>

#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "ui/main_window.h"

// Loads the real main window over a page with selected words, opens its page menu by name through
// the QML pane, and checks the entries twice: first their enabled state and label colour, then
// which one is highlighted as mouse moves are sent to the window. The page state has to be in the
// API object before the window loads, and the menu has to be fully open before its entries are
// read. The helpers read entries through Qt's property system, so they depend on the QML names
// used here.
Q_IMPORT_QML_PLUGIN(MarlPdf_UiPlugin)

namespace marlpdf::ui {
namespace {

// A page open on side 0 with three words selected.
void open_page_with_words(AppWindowApi& api) {
  ViewerSideRecord side;
  side.title = QStringLiteral("Relay module manual");
  QImage page(816, 1056, QImage::Format_RGB32);
  page.fill(Qt::white);
  side.page_image = page;
  side.page = 1;
  side.page_count = 3;
  side.page_width = 816;
  side.page_height = 1056;
  side.open = true;
  side.selection_rects = {{0.12f, 0.15f, 0.30f, 0.0125f}};
  side.selection_label = QStringLiteral("3 words");
  side.selected_count = 3;
  side.has_selection = true;
  api.left_side()->assign(side);
}

// Borrowed pointer: the item belongs to the menu, so an entry must not outlive the window.
struct Entry {
  QQuickItem* item = nullptr;
  QColor ink;  // the colour its label is drawn in
};

// The menu's entries by their text (the separator has none).
std::map<QString, Entry> entries_of(QObject* menu) {
  std::map<QString, Entry> entries;
  const int count = menu->property("count").toInt();
  for (int i = 0; i < count; ++i) {
    QQuickItem* item = nullptr;
    // The menu is known only as a QObject, so the call goes by name; if it fails, item stays null
    // and the entry is skipped.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
    if (item == nullptr || item->property("text").toString().isEmpty()) continue;
    QObject* label = item->property("contentItem").value<QObject*>();
    // Keyed by text, so entries sharing a text would collapse into one and lower the count the
    // test checks.
    entries[item->property("text").toString()] =
        Entry{item, label ? label->property("color").value<QColor>() : QColor()};
  }
  return entries;
}

TEST(PageMenu, EntriesThatCannotBeChosenLookSoAndTakeNoHighlight) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  // As on a desktop: the offscreen platform turns the Controls' hover off.
  QGuiApplication::styleHints()->setUseHoverEffects(true);
  const QStringList disabled = {"Copy as table", "Append to copied table",
                                "Copy image of selection", "Float on top"};
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppWindowApi api;
    api.write_dark_mode(dark);
    open_page_with_words(api);
    // Declared after api, so the window is destroyed before the API object it was loaded with.
    auto main = load_main_window(api);
    ASSERT_TRUE(main.has_value()) << main.error().toStdString();
    QQuickWindow& window = *main->window;
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QQuickItem* pane = window.findChild<QQuickItem*>(QStringLiteral("viewer_pane"));
    ASSERT_NE(pane, nullptr);
    QMetaObject::invokeMethod(pane, "show_page_menu", Q_ARG(QVariant, 180.0),
                              Q_ARG(QVariant, 220.0));
    QObject* menu = nullptr;
    // The property is read anew on each try, since the menu may still be null at first.
    ASSERT_TRUE(marl_testing::run_until([&] {
      menu = pane->property("page_menu").value<QObject*>();
      return menu != nullptr && menu->property("opened").toBool();
    }));

    const auto entries = entries_of(menu);
    ASSERT_EQ(entries.size(), 12u);
    // The reference colour comes from the same menu, so no theme's colour values are written here.
    const QColor enabled_ink = entries.at("Copy").ink;
    for (const auto& [text, entry] : entries) {
      SCOPED_TRACE(text.toStdString());
      const bool off = disabled.contains(text);
      EXPECT_EQ(entry.item->isEnabled(), !off);
      if (off) {
        EXPECT_NE(entry.ink, enabled_ink) << "drawn like the entries that can be chosen";
      } else {
        EXPECT_EQ(entry.ink, enabled_ink);
      }
    }

    // The pointer on "Copy with citation", then on "Copy as table" below it.
    const auto point_at = [&](const QString& text) {
      QQuickItem* item = entries.at(text).item;
      const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
      // Two positions make the pointer move within the entry: for one 200 wide and 30 high, (103,
      // 15) and then (100, 15).
      for (const QPointF at : {centre + QPointF(3, 0), centre}) {
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
      }
    };
    const auto highlighted = [&] {
      QStringList on;
      // Reads the menu again on every call, so a waiting loop sees the current highlight.
      for (const auto& [text, entry] : entries_of(menu))
        if (entry.item->property("highlighted").toBool()) on << text;
      return on;
    };
    point_at("Copy with citation");
    EXPECT_TRUE(marl_testing::run_until([&] { return highlighted() == QStringList{"Copy with citation"}; }));
    point_at("Copy as table");
    // Waiting for an empty list means something only because the step before left an entry
    // highlighted.
    EXPECT_TRUE(marl_testing::run_until([&] { return highlighted().isEmpty(); }))
        << highlighted().join(", ").toStdString();
    // Shows that highlighting still works after the pointer has rested on a disabled entry.
    point_at("Search for selection");
    EXPECT_TRUE(marl_testing::run_until([&] { return highlighted() == QStringList{"Search for selection"}; }));
  }
}

}  // namespace
}  // namespace marlpdf::ui
