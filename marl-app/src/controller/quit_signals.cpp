/*
 * Carries a signal out of its handler to the UI thread through a non-blocking pipe. Installing
 * builds the receiving side before it registers the handlers, and destruction restores the earlier
 * handlers before it withdraws the descriptor. That atomic descriptor is the handler's only link
 * to the object.
 */
#include "controller/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace marlpdf::controller {
namespace {

// Saved actions are stored by position in this array, so installing and restoring must walk it in
// the same order.
constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no QuitSignals exists.
std::atomic<int> signal_pipe{-1};

void on_quit_signal(int) {
  // The handler can interrupt code that is about to read errno, and the write may change it.
  const int saved_errno = errno;
  const int fd = signal_pipe.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already holds a pending request; nothing more is needed.
    [[maybe_unused]] auto n = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

struct QuitSignals::Saved {
  std::array<struct sigaction, kSignals.size()> actions{};
};

std::expected<std::unique_ptr<QuitSignals>, std::string> QuitSignals::install(
    std::function<void()> on_signal) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::unexpected(std::string("cannot watch for quit signals: ") + std::strerror(errno));
  std::unique_ptr<QuitSignals> self(new QuitSignals);
  self->read_end_.reset(fds[0]);
  self->write_end_.reset(fds[1]);
  self->on_signal_ = std::move(on_signal);
  self->saved_ = std::make_unique<Saved>();
  self->notifier_ = new QSocketNotifier(self->read_end_.get(), QSocketNotifier::Read, self.get());
  QObject::connect(self->notifier_, &QSocketNotifier::activated, self.get(),
                   [raw = self.get()] { raw->drain(); });
  // Published before the handlers are registered, so the first signal already finds the pipe.
  signal_pipe.store(self->write_end_.get());
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &action, &self->saved_->actions[i]);
  return self;
}

QuitSignals::~QuitSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &saved_->actions[i], nullptr);
  signal_pipe.store(-1);
}

void QuitSignals::drain() {
  char buffer[64];
  // Emptying the pipe first folds several waiting signals into one callback. The read end is
  // non-blocking, so the loop ends once nothing is left.
  while (::read(read_end_.get(), buffer, sizeof buffer) > 0) {
  }
  if (on_signal_) on_signal_();
}

}  // namespace marlpdf::controller
