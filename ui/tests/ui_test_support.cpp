/*
 * Lets tests read back what the UI renders and exposes, and feed it rows without the real data
 * behind it. Grabs turn an item into an image whose pixels can be queried, while the accessibility
 * calls go through Qt's interface for the item, the route assistive tools use. The row setters
 * turn lists of variant maps or strings into typed rows and hand them to the models behind the
 * window APIs. Bad input is mostly reported through the return value (null, false, -1, an empty
 * URL or map), so a test has to check it.
 */
#include "ui/tests/ui_test_support.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItemGrabResult>
#include <QStyleHints>
#include <QTimer>

#include "ui/api/app_window_api.h"
#include "ui/api/clips_window_api.h"
#include "ui/api/viewer_side_view.h"
#include "ui/item_accessibility.h"

namespace marlpdf::ui {

// QImage counts images of different formats as unequal, so both sides are brought to one format
// first. Size and alpha still count.
bool GrabbedImage::equals(GrabbedImage* other) const {
  return other != nullptr && image_.convertToFormat(QImage::Format_ARGB32) ==
                                 other->image_.convertToFormat(QImage::Format_ARGB32);
}

// Scans columns from the right and stops at the first with a pixel above min_alpha. The rectangle
// is half open: with x0 = 10 and x1 = 20 the scan runs from 19 down to 10, and ink ending in
// column 14 gives 14. The test is strict, so alpha equal to min_alpha is not ink. An empty
// rectangle gives -1.
int GrabbedImage::ink_right(int x0, int y0, int x1, int y1, int min_alpha) const {
  for (int x = x1 - 1; x >= x0; --x) {
    for (int y = y0; y < y1; ++y) {
      if (pixel(x, y).alpha() > min_alpha) return x;
    }
  }
  return -1;
}

QColor GrabbedImage::pixel(int x, int y) const {
  // A point outside the image reads as fully transparent, so ink_right may be given a rectangle
  // larger than the grab.
  if (!image_.valid(x, y)) return QColor(0, 0, 0, 0);
  // fromRgba keeps the alpha that ink_right depends on; building a QColor straight from the QRgb
  // would make it opaque.
  return QColor::fromRgba(image_.pixel(x, y));
}

// Made at a test's first use, when Qt Quick's module is loaded: the items'
// own accessibility answers come first from then on, as in the window.
UiTestSupport::UiTestSupport(QObject* parent) : QObject(parent) { install_item_accessibility(); }

QUrl UiTestSupport::solid_image(int width, int height, const QColor& colour) {
  if (!images_.isValid() || width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  // The counter goes into the name so that a later image does not overwrite a file an earlier URL
  // still points to: after solid-2.png comes solid-3.png. It advances even if the save then fails.
  const QString path = images_.filePath(QStringLiteral("solid-%1.png").arg(++image_count_));
  return image.save(path) ? QUrl::fromLocalFile(path) : QUrl();
}

// The grab finishes asynchronously, so a local event loop waits for it. Other events run
// meanwhile, and timers or handlers may change the UI before this returns. The caller gets null if
// the grab cannot start or does not finish in time.
GrabbedImage* UiTestSupport::grab(QQuickItem* item) const {
  if (item == nullptr) return nullptr;
  const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
  if (!result) return nullptr;
  bool ready = false;
  QEventLoop loop;
  // The loop is the connection's context and is destroyed before the flag it was declared after. A
  // signal arriving after a timeout therefore finds no connection and cannot write to a dead
  // local.
  QObject::connect(result.data(), &QQuickItemGrabResult::ready, &loop, [&] {
    ready = true;
    loop.quit();
  });
  // Ends the wait after five seconds. Both ways out quit the same loop, so the ready flag is what
  // tells a finished grab from a timeout.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  if (!ready) return nullptr;
  auto* image = new GrabbedImage(result->image());
  // Nothing here keeps a pointer to the image, so the JavaScript garbage collector is made
  // responsible for freeing it.
  QQmlEngine::setObjectOwnership(image, QQmlEngine::JavaScriptOwnership);
  return image;
}

namespace {

// Types defined in QML get a generated suffix on their class name, so a prefix is compared rather
// than the whole name. Walking up the superclasses also finds types derived from a trigger.
bool is_tooltip_trigger(const QObject* object) {
  for (const QMetaObject* meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
    if (QByteArray(meta->className()).startsWith("TooltipTrigger")) return true;
  }
  return false;
}

// Walks two trees: triggers are looked for among an item's QObject children, which include
// non-visual ones, while the descent follows the visual children. The starting item itself is not
// tested. An item's own triggers come before those deeper down.
void collect_tooltip_triggers(QQuickItem* item, QVariantList& found) {
  for (QObject* child : item->children()) {
    if (is_tooltip_trigger(child)) found << QVariant::fromValue(child);
  }
  for (QQuickItem* child : item->childItems()) collect_tooltip_triggers(child, found);
}

}  // namespace

QVariantList UiTestSupport::tooltip_triggers(QQuickItem* item) const {
  QVariantList found;
  if (item != nullptr) collect_tooltip_triggers(item, found);
  return found;
}

// Without an interface the map is empty, so a test sees missing keys rather than false values. The
// role is passed as its enum number.
QVariant UiTestSupport::accessible(QQuickItem* item) const {
  QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  if (iface == nullptr) return QVariantMap{};
  QVariantList actions;
  if (QAccessibleActionInterface* action = iface->actionInterface()) {
    for (const QString& name : action->actionNames()) actions << name;
  }
  const QAccessible::State state = iface->state();
  QAccessibleInterface* parent = iface->parent();
  // Being in the tree takes more than having a parent: the parent must also list this interface
  // among its children, since indexOfChild gives -1 if it does not.
  const bool in_tree = !state.invisible && parent != nullptr && parent->indexOfChild(iface) >= 0;
  return QVariantMap{
      {QStringLiteral("role"), static_cast<int>(iface->role())},
      {QStringLiteral("name"), iface->text(QAccessible::Name)},
      {QStringLiteral("value"), iface->text(QAccessible::Value)},
      {QStringLiteral("description"), iface->text(QAccessible::Description)},
      {QStringLiteral("selected"), bool(state.selected)},
      {QStringLiteral("checkable"), bool(state.checkable)},
      {QStringLiteral("checked"), bool(state.checked)},
      {QStringLiteral("expandable"), bool(state.expandable)},
      {QStringLiteral("expanded"), bool(state.expanded)},
      {QStringLiteral("collapsed"), bool(state.collapsed)},
      {QStringLiteral("disabled"), bool(state.disabled)},
      {QStringLiteral("focusable"), bool(state.focusable)},
      {QStringLiteral("actions"), actions},
      {QStringLiteral("in_tree"), in_tree},
  };
}

bool UiTestSupport::press(QQuickItem* item) const {
  return do_action(item, QAccessibleActionInterface::pressAction());
}

// The name must be among the actions the item offers at this moment. True means the action was
// requested, not that it had an effect, because doAction reports nothing back.
bool UiTestSupport::do_action(QQuickItem* item, const QString& name) const {
  QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  QAccessibleActionInterface* action = iface ? iface->actionInterface() : nullptr;
  if (action == nullptr || !action->actionNames().contains(name)) return false;
  action->doAction(name);
  return true;
}

bool UiTestSupport::set_value(QQuickItem* item, const QString& text) const {
  QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  // Items with any other role are refused before their text is touched. As with do_action, true
  // does not prove that the value changed.
  if (iface == nullptr || iface->role() != QAccessible::EditableText) return false;
  iface->setText(QAccessible::Value, text);
  return true;
}

int UiTestSupport::cursor_shape(QWindow* window) const {
  // Zero is a real shape, the arrow, so a null window gives -1 instead.
  return window == nullptr ? -1 : static_cast<int>(window->cursor().shape());
}

void UiTestSupport::set_hover_effects(bool on) const {
  // Style hints belong to the whole application, so the setting outlasts the calling test until it
  // is set again.
  QGuiApplication::styleHints()->setUseHoverEffects(on);
}

void UiTestSupport::set_library_rows(const QVariantList& rows) {
  std::vector<LibraryEntry> entries;
  entries.reserve(static_cast<size_t>(rows.size()));
  for (const QVariant& row : rows) {
    const QVariantMap map = row.toMap();
    entries.push_back({map.value(QStringLiteral("name")).toString(),
                       map.value(QStringLiteral("folder")).toString(),
                       map.value(QStringLiteral("path")).toString(),
                       map.value(QStringLiteral("favourite")).toBool()});
  }
  library_rows_.set_rows(std::move(entries));
}

namespace {

// A missing key gives an empty string, so tests can leave out fields they do not care about.
QString text_of(const QVariantMap& map, const char* key) {
  return map.value(QString::fromLatin1(key)).toString();
}

// Converts the rows in order and hands them over in a single set_rows call, which is made for an
// empty list too.
template <class Row, class Make>
void fill(RowModel<Row>& model, const QVariantList& rows, Make make) {
  std::vector<Row> entries;
  entries.reserve(static_cast<size_t>(rows.size()));
  for (const QVariant& row : rows) entries.push_back(make(row));
  model.set_rows(std::move(entries));
}

// Absent numbers become 0, except the page, which starts at 1. A theme's own snippet key wins by
// being present, even if its text is empty; "styled" is used only when that key is absent.
CardPageRow card_page_row(const QVariant& row) {
  const QVariantMap map = row.toMap();
  CardPageRow page;
  page.file_name = text_of(map, "file_name");
  page.badge = text_of(map, "badge");
  page.heading = text_of(map, "heading");
  page.missing = text_of(map, "missing");
  page.page_range = text_of(map, "page_range");
  page.chrome = text_of(map, "chrome");
  page.folder = text_of(map, "folder");
  page.path = text_of(map, "path");
  page.snippet = text_of(map, "snippet");
  // A test that gives one styled snippet gets it in both themes.
  page.snippet_dark = map.contains(QStringLiteral("snippet_dark")) ? text_of(map, "snippet_dark")
                                                                   : text_of(map, "styled");
  page.snippet_light = map.contains(QStringLiteral("snippet_light")) ? text_of(map, "snippet_light")
                                                                     : text_of(map, "styled");
  page.file_id = map.value(QStringLiteral("file_id")).toInt();
  page.page = map.value(QStringLiteral("page"), 1).toInt();
  page.score = map.value(QStringLiteral("score")).toFloat();
  page.from_ocr = map.value(QStringLiteral("from_ocr")).toBool();
  return page;
}

CardRow card_row(const QVariant& row) {
  const QVariantMap map = row.toMap();
  CardRow card;
  card.title = text_of(map, "title");
  card.subtitle = text_of(map, "subtitle");
  card.file_id = map.value(QStringLiteral("file_id")).toInt();
  card.page_count = map.value(QStringLiteral("page_count")).toInt();
  card.hidden_pages = map.value(QStringLiteral("hidden_pages")).toInt();
  card.collapsed = map.value(QStringLiteral("collapsed")).toBool();
  for (const QVariant& page : map.value(QStringLiteral("pages")).toList()) {
    CardPageRow p = card_page_row(page);
    // Tests for the key, not for 0, since toInt gives 0 in both cases. In a card with file_id 7, a
    // page without the key gets 7, while a page that says 0 keeps 0.
    if (!page.toMap().contains(QStringLiteral("file_id"))) p.file_id = card.file_id;
    card.pages.push_back(std::move(p));
  }
  return card;
}

LibraryEntry library_entry(const QVariant& row) {
  const QVariantMap map = row.toMap();
  return {text_of(map, "name"), text_of(map, "folder"), text_of(map, "path"),
          map.value(QStringLiteral("favourite")).toBool()};
}

}  // namespace

bool UiTestSupport::set_clip_rows(QObject* object, const QVariantList& rows) const {
  auto* api = qobject_cast<ClipsWindowApi*>(object);
  if (api == nullptr) return false;
  std::vector<ClipRow> clips;
  for (const QVariant& row : rows) {
    const QVariantMap map = row.toMap();
    // Filled by position, so the order must match the fields of ClipRow. Swapping two of the four
    // floats would still compile.
    clips.push_back(
        {map.value(QStringLiteral("image")).toUrl(), map.value(QStringLiteral("label")).toString(),
         map.value(QStringLiteral("x")).toFloat(), map.value(QStringLiteral("y")).toFloat(),
         map.value(QStringLiteral("width")).toFloat(),
         map.value(QStringLiteral("height")).toFloat()});
  }
  api->clips()->set_rows(std::move(clips));
  return true;
}

// The object's type is settled first, then the list name. An unknown name or a wrong type returns
// false before any model is changed, so a misspelt name shows up in the test.
bool UiTestSupport::set_api_rows(QObject* object, const QString& list,
                                 const QVariantList& rows) const {
  if (auto* side = qobject_cast<ViewerSideView*>(object)) {
    if (list != QLatin1String("match_rects")) return false;
    // The size keys here are "w" and "h", whereas set_clip_rows reads "width" and "height". The
    // wrong pair silently gives 0.
    fill(*side->match_rects(), rows, [](const QVariant& row) {
      const QVariantMap map = row.toMap();
      return HighlightRect{
          map.value(QStringLiteral("x")).toFloat(), map.value(QStringLiteral("y")).toFloat(),
          map.value(QStringLiteral("w")).toFloat(), map.value(QStringLiteral("h")).toFloat()};
    });
    return true;
  }
  auto* api = qobject_cast<AppWindowApi*>(object);
  if (api == nullptr) return false;
  if (list == QLatin1String("query_chips")) {
    fill(*api->query_chips(), rows, [](const QVariant& row) {
      const QVariantMap map = row.toMap();
      return QueryChipEntry{text_of(map, "key"), text_of(map, "label"), text_of(map, "text"),
                            map.value(QStringLiteral("is_hint")).toBool()};
    });
  } else if (list == QLatin1String("tips")) {
    fill(*api->tips(), rows, [](const QVariant& row) {
      const QVariantMap map = row.toMap();
      return Tip{text_of(map, "key"), text_of(map, "text")};
    });
  } else if (list == QLatin1String("history_rows")) {
    fill(*api->history_rows(), rows, library_entry);
  } else if (list == QLatin1String("favourite_rows")) {
    fill(*api->favourite_rows(), rows, library_entry);
  } else if (list == QLatin1String("pin_rows")) {
    // An absent open_side becomes -1, which keeps it apart from an explicit 0.
    fill(*api->pin_rows(), rows, [](const QVariant& row) {
      const QVariantMap map = row.toMap();
      return PinEntry{text_of(map, "path"), text_of(map, "label"),
                      map.value(QStringLiteral("page"), 1).toInt(),
                      map.value(QStringLiteral("open_side"), -1).toInt()};
    });
  } else if (list == QLatin1String("result_cards")) {
    std::vector<CardRow> cards;
    for (const QVariant& row : rows) cards.push_back(card_row(row));
    api->result_cards()->set_rows(std::move(cards));
  } else if (list == QLatin1String("duplicate_copies")) {
    fill(*api->duplicate_copies(), rows, [](const QVariant& row) {
      const QVariantMap map = row.toMap();
      return CopyEntry{text_of(map, "file_name"), text_of(map, "folder"), text_of(map, "path"),
                       text_of(map, "shown_path")};
    });
  } else if (list == QLatin1String("indexed_folder_rows")) {
    // The rows of this list and the next two are plain strings; a map passed here would turn into
    // an empty string.
    fill(*api->indexed_folder_rows(), rows, [](const QVariant& row) { return row.toString(); });
  } else if (list == QLatin1String("skipped_folder_rows")) {
    fill(*api->skipped_folder_rows(), rows, [](const QVariant& row) { return row.toString(); });
  } else if (list == QLatin1String("recent_searches")) {
    fill(*api->recent_searches(), rows, [](const QVariant& row) { return row.toString(); });
  } else if (list == QLatin1String("candidate_folder_rows")) {
    // Replaced whole, as the controller's toggle handler does.
    std::vector<CandidateFolder> folders;
    for (const QVariant& row : rows) {
      const QVariantMap map = row.toMap();
      // The path is stored twice, as a QString and as a UTF-8 std::string, both from the same key
      // so that they agree.
      folders.push_back({text_of(map, "label"), text_of(map, "path"),
                         map.value(QStringLiteral("checked")).toBool(),
                         text_of(map, "path").toStdString()});
    }
    api->candidate_folder_rows()->reset_rows(std::move(folders));
  } else {
    return false;
  }
  return true;
}

}  // namespace marlpdf::ui
