// Records every signal of one QObject, with its arguments, in the order
// they were emitted: callbacks and property notifications of an interface
// object alike, so a test sees the whole effect of a call in sequence.
// Direct connections: the recorder sees emissions on the sender's thread
// at once; use it on the thread the sender lives on.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace marl_testing {

struct Emission {
  QString name;       // the signal's name, e.g. "query_edited"
  QVariantList args;  // its arguments
};

class SignalRecorder : public QObject {
 public:
  // Records the signals declared by `sender`'s own class and its bases up
  // to (not including) QObject.
  explicit SignalRecorder(QObject& sender);

  const std::vector<Emission>& emissions() const { return emissions_; }
  // Signal names in emission order.
  QStringList names() const;
  // Names in order, without the property notifications (`*_changed`).
  QStringList callbacks() const;
  // The emissions of one signal, in order.
  std::vector<Emission> of(const QString& name) const;
  void clear() { emissions_.clear(); }

  int qt_metacall(QMetaObject::Call call, int id, void** args) override;

 private:
  QObject& sender_;
  std::vector<int> signal_indexes_;  // by slot id
  std::vector<Emission> emissions_;
};

}  // namespace marl_testing
