/*
 * Raises real signals in the test process and checks that they reach the callback through a
 * running Qt event loop, that several waiting ones are merged, and that destruction restores the
 * earlier handler.
 */
#include "controller/quit_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <memory>
#include <vector>

namespace marlpdf::controller {
namespace {

class QuitSignalsTest : public ::testing::Test {
 protected:
  int argc_ = 1;
  char name_[8] = "marlpdf";
  char* argv_[2] = {name_, nullptr};
  // Declared after the argument members because QCoreApplication keeps referring to them for as
  // long as it lives.
  QCoreApplication app_{argc_, argv_};
};

TEST_F(QuitSignalsTest, EachSignalEndsTheEventLoopOnce) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int calls = 0;
    // Destroyed at the end of each pass, so two watchers never exist at once.
    auto watcher = QuitSignals::install([&] {
      ++calls;
      QCoreApplication::quit();
    });
    ASSERT_TRUE(watcher) << watcher.error();
    // Raised from inside the loop, as a session's end arrives.
    QTimer::singleShot(0, [signal] { ::raise(signal); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(calls, 1) << strsignal(signal);
  }
}

TEST_F(QuitSignalsTest, SignalsBeforeTheLoopAreSeenOnceItRuns) {
  int calls = 0;
  auto watcher = QuitSignals::install([&] {
    ++calls;
    QCoreApplication::quit();
  });
  ASSERT_TRUE(watcher);
  ::raise(SIGTERM);
  ::raise(SIGTERM);
  // Both bytes already wait in the pipe, and one drain takes them together.
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(calls, 1) << "two signals in one read: one request";
}

TEST_F(QuitSignalsTest, PreviousHandlersComeBack) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    auto watcher = QuitSignals::install([] {});
    ASSERT_TRUE(watcher);
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  // Read after the inner scope has destroyed the watcher.
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace marlpdf::controller
