#include "ui/item_accessibility.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuickTemplates2/private/qquickabstractbutton_p.h>
#include <QtQuickTemplates2/private/qquickabstractbutton_p_p.h>

#include <QAccessible>
#include <algorithm>
#include <QMetaMethod>
#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqml.h>

namespace marlpdf::ui {
namespace {

constexpr char expanded_property[] = "accessible_expanded";
constexpr char set_text_method[] = "accessible_set_text(QString)";
constexpr char set_selection_method[] = "accessible_set_selection(int,int)";
constexpr char enabled_property[] = "accessible_enabled";

// The item's `Accessible`, or null. Not through Qt's own helper: that keeps
// the lookup it made first, and one made before Qt Quick's types were
// registered finds nothing ever after.
const QQuickAccessibleAttached* accessible_attached(const QObject* object) {
  static QQmlAttachedPropertiesFunc attach = nullptr;
  if (attach == nullptr)
    attach = qmlAttachedPropertiesFunction(nullptr, &QQuickAccessibleAttached::staticMetaObject);
  if (attach == nullptr) return nullptr;
  return qobject_cast<const QQuickAccessibleAttached*>(
      qmlAttachedPropertiesObject(const_cast<QObject*>(object), attach, false));
}

bool declares_expanded(const QObject* object) {
  return object->metaObject()->indexOfProperty(expanded_property) >= 0;
}

bool declares_text_edits(const QObject* object) {
  const QMetaObject* meta = object->metaObject();
  return meta->indexOfMethod(set_text_method) >= 0 &&
         meta->indexOfMethod(set_selection_method) >= 0;
}

bool declares_enabled(const QObject* object) {
  return object->metaObject()->indexOfProperty(enabled_property) >= 0;
}

// Tells a screen reader when a declared property changes the states it
// stands for; a child of the item, so it goes with it.
class StateRelay : public QObject {
  Q_OBJECT

 public:
  StateRelay(QQuickItem* item, QAccessible::State states)
      : QObject(item), item_(item), states_(states) {}

 public slots:
  void changed() {
    QAccessibleStateChangeEvent event(item_, states_);
    QAccessible::updateAccessibility(&event);
  }

 private:
  QQuickItem* item_;
  QAccessible::State states_;
};

void relay_changes(QQuickItem* item, const char* name, QAccessible::State states) {
  const QMetaObject* meta = item->metaObject();
  const QMetaProperty property = meta->property(meta->indexOfProperty(name));
  if (!property.hasNotifySignal()) return;
  auto* relay = new StateRelay(item, states);
  const QMetaObject* relay_meta = relay->metaObject();
  QObject::connect(item, property.notifySignal(), relay,
                   relay_meta->method(relay_meta->indexOfSlot("changed()")));
}

QAccessible::State expanded_states() {
  QAccessible::State states;
  states.expanded = true;
  states.collapsed = true;
  return states;
}

QAccessible::State enabled_states() {
  QAccessible::State states;
  states.disabled = true;
  states.focusable = true;
  return states;
}

// Qt Quick's answer for the item, with the actions, focus and enabled
// state it really has, and the expandable state and text edits its QML
// declares.
class ItemAccessible final : public QAccessibleQuickItem, public QAccessibleEditableTextInterface {
 public:
  explicit ItemAccessible(QQuickItem* item)
      : QAccessibleQuickItem(item),
        expandable_(declares_expanded(item)),
        edits_text_(declares_text_edits(item)),
        declares_enabled_(declares_enabled(item)) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleQuickItem::state();
    if (expandable_) {
      const bool expanded = object()->property(expanded_property).toBool();
      state.expandable = true;
      state.expanded = expanded;
      state.collapsed = !expanded;
    }
    const bool disabled = is_disabled();
    state.disabled = disabled;
    state.focusable = !disabled && takes_focus(state);
    return state;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (is_disabled()) return names;
    // A Controls button (a menu's entry) answers a press as it answers a
    // click, whatever Qt Quick lists for its role.
    if (controls_button() != nullptr) names.append(QAccessibleActionInterface::pressAction());
    for (const QString& name : QAccessibleQuickItem::actionNames())
      if (!names.contains(name) && answers(name)) names.append(name);
    return names;
  }
  void doAction(const QString& name) override {
    if (!actionNames().contains(name)) return;
    if (QQuickAbstractButton* button = controls_button();
        button != nullptr && name == QAccessibleActionInterface::pressAction() &&
        !handled_in_qml(name)) {
      click(button);
      return;
    }
    QAccessibleQuickItem::doAction(name);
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

  // Read when asked: the interface can be made before the item's
  // properties have their values.
  // A MouseArea's own `enabled` (which turns off only its pointer
  // handling) counts as the item's.
  bool is_disabled() const {
    if (!item()->isEnabled() || !object()->property("enabled").toBool()) return true;
    return declares_enabled_ && !object()->property(enabled_property).toBool();
  }

  // Focusable only while the item takes the focus: by Tab, or as an
  // editable text. (Qt Quick's `Accessible` calls every text, button and
  // check box focusable by its role, and its focus move then gives the
  // focus to an item that takes no keys.)
  bool takes_focus(const QAccessible::State& qt_state) const {
    if (item()->activeFocusOnTab()) return true;
    return role() == QAccessible::EditableText && qt_state.focusable;
  }

  // The item as a Controls button, or null.
  QQuickAbstractButton* controls_button() const { return qobject_cast<QQuickAbstractButton*>(item()); }

  // What a click on the button does: the next check state, then its
  // action or its `clicked` (a menu's entry is triggered and closes the
  // menu).
  static void click(QQuickAbstractButton* button) {
    QQuickAbstractButtonPrivate* d = QQuickAbstractButtonPrivate::get(button);
    if (button->isCheckable()) d->toggle(!button->isChecked());
    d->trigger();
  }

  bool handled_in_qml(const QString& name) const {
    const QQuickAccessibleAttached* attached = accessible_attached(item());
    if (attached == nullptr) return false;
    QStringList handled;
    attached->availableActions(&handled);
    return handled.contains(name);
  }

  // Whether doing `name` does something: a handler in the item's QML, the
  // item's own function for it, the focus move, a value's step, or the
  // flip of a check box's own `checked`.
  bool answers(const QString& name) const {
    if (name == QAccessibleActionInterface::setFocusAction()) return true;
    if (handled_in_qml(name)) return true;
    const QByteArray function = "accessible" + name.toLatin1() + "Action()";
    if (object()->metaObject()->indexOfMethod(function) >= 0) return true;
    switch (role()) {
      case QAccessible::Slider:
      case QAccessible::SpinBox:
      case QAccessible::Dial:
      case QAccessible::ScrollBar:
        return name == QAccessibleActionInterface::increaseAction() ||
               name == QAccessibleActionInterface::decreaseAction();
      case QAccessible::CheckBox:
      case QAccessible::RadioButton: {
        const QMetaObject* meta = object()->metaObject();
        const int checked = meta->indexOfProperty("checked");
        return checked >= 0 && meta->property(checked).isWritable() &&
               (name == QAccessibleActionInterface::toggleAction() ||
                name == QAccessibleActionInterface::pressAction());
      }
      default:
        return false;
    }
  }

  const bool expandable_;
  const bool edits_text_;
  const bool declares_enabled_;
};

// Every accessible item of Qt Quick. Asked while the item's `Accessible` is
// being made (it tells of the new accessible before it is attached), so it
// goes by the item's flag.
QAccessibleInterface* item_accessible(const QString& /*class_name*/, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr || !QQuickItemPrivate::get(item)->isAccessible) return nullptr;
  if (declares_expanded(item)) relay_changes(item, expanded_property, expanded_states());
  if (declares_enabled(item)) relay_changes(item, enabled_property, enabled_states());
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
