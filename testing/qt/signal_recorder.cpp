/*
 * Hooks into the sender's signals by method index, without generated slots. The constructor
 * connects each signal to a numbered slot, qt_metacall turns a call of that slot back into a name
 * with arguments and appends it, and the readers build filtered copies of that list.
 */
#include "testing/qt/signal_recorder.h"

#include <QMetaMethod>

namespace marl_testing {

SignalRecorder::SignalRecorder(QObject& sender) : sender_(sender) {
  const QMetaObject* meta = sender.metaObject();
  // Each recorded signal is connected to a virtual slot of this object
  // numbered past QObject's own methods; qt_metacall turns calls of those
  // slots into emissions.
  const int slot_base = QObject::staticMetaObject.methodCount();
  for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
    if (meta->method(i).methodType() != QMetaMethod::Signal) continue;
    const int slot = slot_base + static_cast<int>(signal_indexes_.size());
    QMetaObject::connect(&sender, i, this, slot, Qt::DirectConnection);
    signal_indexes_.push_back(i);
  }
}

int SignalRecorder::qt_metacall(QMetaObject::Call call, int id, void** args) {
  // The base class takes off its own method count, so the id left over indexes signal_indexes_:
  // the third connected signal arrives as 2. A negative id means QObject handled the call.
  id = QObject::qt_metacall(call, id, args);
  if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
  if (id < static_cast<int>(signal_indexes_.size())) {
    const QMetaMethod signal = sender_.metaObject()->method(signal_indexes_[id]);
    Emission emission{QString::fromLatin1(signal.name()), {}};
    for (int p = 0; p < signal.parameterCount(); ++p) {
      // args[0] is the return value's place, so parameter p sits at p + 1. QVariant copies it, as
      // the pointers hold only during the emission.
      emission.args.push_back(QVariant(signal.parameterMetaType(p), args[p + 1]));
    }
    emissions_.push_back(std::move(emission));
  }
  return -1;
}

QStringList SignalRecorder::names() const {
  QStringList names;
  for (const Emission& e : emissions_) names << e.name;
  return names;
}

QStringList SignalRecorder::callbacks() const {
  QStringList names;
  for (const Emission& e : emissions_) {
    if (!e.name.endsWith(QLatin1String("_changed"))) names << e.name;
  }
  return names;
}

std::vector<Emission> SignalRecorder::of(const QString& name) const {
  std::vector<Emission> found;
  for (const Emission& e : emissions_) {
    if (e.name == name) found.push_back(e);
  }
  return found;
}

}  // namespace marl_testing
