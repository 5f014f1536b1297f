// One line per notifying property of the window's interface objects.
//
// MARL_UI_PROPERTY(Type, name, default...) declares, inside a QObject class:
//   - the Q_PROPERTY `name` that QML reads and writes,
//   - the getter `name()`,
//   - the setter `write_name(value)`, which emits `name_changed()` only when
//     the value really changes,
//   - the NOTIFY signal `name_changed()`,
//   - the member holding the value, initialised with `Type{default...}`.
// Setters are named write_* and not set_*: several callbacks of the main
// window are named set_* (set_compare_mode, set_search_profile), and a
// setter of the same name would silently emit the callback instead.
// The macro leaves the class in its `private:` section.
#pragma once

#include <QObject>

#define MARL_UI_PROPERTY(Type, name, ...)                                  \
  Q_PROPERTY(Type name READ name WRITE write_##name NOTIFY name##_changed) \
                                                                           \
 public:                                                                   \
  Type name() const { return name##_; }                                    \
  void write_##name(const Type& value) {                                   \
    if (name##_ == value) return;                                          \
    name##_ = value;                                                       \
    Q_EMIT name##_changed();                                               \
  }                                                                        \
  Q_SIGNAL void name##_changed();                                          \
                                                                           \
 private:                                                                  \
  Type name##_ = Type{__VA_ARGS__};
