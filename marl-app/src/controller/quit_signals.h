#pragma once

// SIGTERM (the end of a desktop session), SIGINT and SIGHUP end the desktop
// application the way the tray's Quit does: the event loop is asked to quit
// and the shutdown steps run, so the instance lock is released in order.
//
// The handler only writes one byte into a pipe; a QSocketNotifier on the
// pipe's other end runs `on_signal` on the UI thread.

#include <QObject>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/unique_fd.h"

class QSocketNotifier;

namespace marlpdf::controller {

class QuitSignals : public QObject {
 public:
  // Installs the three handlers. At most one QuitSignals exists at a time.
  // UI thread; needs the application object.
  static std::expected<std::unique_ptr<QuitSignals>, std::string> install(
      std::function<void()> on_signal);
  // Puts the previous handlers back; a signal that arrived and was not yet
  // seen is dropped.
  ~QuitSignals() override;

 private:
  QuitSignals() = default;
  void drain();

  marl_core::platform::UniqueFd read_end_;
  marl_core::platform::UniqueFd write_end_;
  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> on_signal_;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace marlpdf::controller
