/*
 * Pumps the Qt event loop on behalf of tests, until a condition holds, a time limit passes or
 * pending work is handled.
 */
#include "testing/qt/run_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

namespace marl_testing {

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    // Checked after done(), so a zero timeout still succeeds if the condition already holds.
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() leaves deleteLater() deletions queued, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

int run_event_loop(std::chrono::milliseconds limit) {
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 7 marks a timeout; a plain quit() gives 0.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(limit);
  return QCoreApplication::exec();
}

void drain_events() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Handles events the deletions posted.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace marl_testing
