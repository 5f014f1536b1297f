#include "ui/item_accessibility.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>

#include <QAccessible>
#include <algorithm>
#include <QMetaMethod>
#include <QObject>
#include <QQuickItem>
#include <QStringList>

namespace marlpdf::ui {
namespace {

constexpr char expanded_property[] = "accessible_expanded";
constexpr char set_text_method[] = "accessible_set_text(QString)";
constexpr char set_selection_method[] = "accessible_set_selection(int,int)";
constexpr char no_actions_property[] = "accessible_no_actions";

bool declares_expanded(const QObject* object) {
  return object->metaObject()->indexOfProperty(expanded_property) >= 0;
}

bool declares_text_edits(const QObject* object) {
  const QMetaObject* meta = object->metaObject();
  return meta->indexOfMethod(set_text_method) >= 0 &&
         meta->indexOfMethod(set_selection_method) >= 0;
}

bool declares_no_actions(const QObject* object) {
  return object->metaObject()->indexOfProperty(no_actions_property) >= 0;
}

// Tells a screen reader when `accessible_expanded` changes; a child of the
// item, so it goes with it.
class ExpandedRelay : public QObject {
  Q_OBJECT

 public:
  explicit ExpandedRelay(QQuickItem* item) : QObject(item), item_(item) {}

 public slots:
  void changed() {
    QAccessible::State states;
    states.expanded = true;
    states.collapsed = true;
    QAccessibleStateChangeEvent event(item_, states);
    QAccessible::updateAccessibility(&event);
  }

 private:
  QQuickItem* item_;
};

void relay_expanded_changes(QQuickItem* item) {
  const QMetaObject* meta = item->metaObject();
  const QMetaProperty property = meta->property(meta->indexOfProperty(expanded_property));
  if (!property.hasNotifySignal()) return;
  auto* relay = new ExpandedRelay(item);
  const QMetaObject* relay_meta = relay->metaObject();
  QObject::connect(item, property.notifySignal(), relay,
                   relay_meta->method(relay_meta->indexOfSlot("changed()")));
}

// Qt Quick's answer for the item, with the expandable state, the text
// edits and the want of actions its QML declares.
class ItemAccessible final : public QAccessibleQuickItem, public QAccessibleEditableTextInterface {
 public:
  explicit ItemAccessible(QQuickItem* item)
      : QAccessibleQuickItem(item),
        expandable_(declares_expanded(item)),
        edits_text_(declares_text_edits(item)),
        declares_no_actions_(declares_no_actions(item)) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleQuickItem::state();
    if (expandable_) {
      const bool expanded = object()->property(expanded_property).toBool();
      state.expandable = true;
      state.expanded = expanded;
      state.collapsed = !expanded;
    }
    return state;
  }

  // Qt offers a press (and a toggle) by the role alone, whether or not the
  // item does anything with it.
  QStringList actionNames() const override {
    return offers_no_action() ? QStringList() : QAccessibleQuickItem::actionNames();
  }
  void doAction(const QString& name) override {
    if (!offers_no_action()) QAccessibleQuickItem::doAction(name);
  }

  void setText(QAccessible::Text t, const QString& text) override {
    if (edits_text_ && t == QAccessible::Value) {
      set_text(text);
      return;
    }
    QAccessibleQuickItem::setText(t, text);
  }

  // The text's edits, each as the whole text it leaves.
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    if (!edits_text_) return;
    QString whole = object()->property("text").toString();
    const int from = std::clamp(std::min(start, end), 0, int(whole.size()));
    const int to = std::clamp(std::max(start, end), from, int(whole.size()));
    whole.replace(from, to - from, text);
    set_text(whole);
  }

  // The one selection and the caret.
  void setSelection(int index, int start, int end) override {
    if (index == 0) select(start, end);
  }
  void addSelection(int start, int end) override { select(start, end); }
  void removeSelection(int index) override {
    if (index != 0) return;
    const int caret = cursorPosition();
    select(caret, caret);
  }
  void setCursorPosition(int position) override { select(position, position); }

 protected:
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::EditableTextInterface && edits_text_)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleQuickItem::interface_cast(type);
  }

 private:
  void set_text(const QString& text) {
    if (!edits_text_) return;
    QMetaObject::invokeMethod(object(), "accessible_set_text", Q_ARG(QString, text));
  }

  void select(int anchor, int cursor) {
    if (!edits_text_) return;
    const int length = characterCount();
    QMetaObject::invokeMethod(object(), "accessible_set_selection",
                              Q_ARG(int, std::clamp(anchor, 0, length)),
                              Q_ARG(int, std::clamp(cursor, 0, length)));
  }

  const bool expandable_;
  // Read when asked: the interface can be made before the item's
  // properties have their values.
  bool offers_no_action() const {
    return declares_no_actions_ && object()->property(no_actions_property).toBool();
  }

  const bool edits_text_;
  const bool declares_no_actions_;
};

QAccessibleInterface* item_accessible(const QString& /*class_name*/, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) return nullptr;
  const bool expandable = declares_expanded(item);
  if (!expandable && !declares_text_edits(item) && !declares_no_actions(item)) return nullptr;
  if (expandable) relay_expanded_changes(item);
  return new ItemAccessible(item);
}

}  // namespace

void install_item_accessibility() {
  // A factory installed later is asked first: this one goes to the end.
  QAccessible::removeFactory(item_accessible);
  QAccessible::installFactory(item_accessible);
}

}  // namespace marlpdf::ui

#include "item_accessibility.moc"
