#pragma once

// The callbacks of the main window's interface object as a test of handlers
// or window functions counts them: what the recorder saw, without the
// requests the object makes of its QML root (window_request), which only
// QML answers.

#include <QStringList>

#include "testing/qt/signal_recorder.h"

namespace marl_testing {

inline QStringList window_callbacks(const SignalRecorder& recorder) {
  QStringList names = recorder.callbacks();
  names.removeAll(QStringLiteral("window_request"));
  return names;
}

}  // namespace marl_testing
