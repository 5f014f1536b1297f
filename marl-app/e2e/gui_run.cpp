#include "e2e/gui_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <memory>

#include "controller/run_gui.h"
#include "controller/single_instance.h"
#include "testing/app_process.h"
#include "testing/qt/find_item.h"
#include "testing/qt/run_until.h"

namespace marlpdf::e2e {
namespace {

// Counted from the scenario's return, not from the start, so a long scenario doesn't use it up.
constexpr int kLoopEndGuardMs = 60'000;

}  // namespace

std::expected<void, std::string> run_gui_with(const std::vector<std::string>& args,
                                              const Scenario& scenario) {
  controller::GuiHooks hooks;
  // This process is the test program: the workers run build/marlpdf.
  hooks.worker_exe = marl_testing::marlpdf_path();
  // Holding the scenario by reference works because this function stays in run_gui while the hook
  // is in use.
  hooks.window_shown = [&scenario](controller::Controller& c) {
    // Started from the loop, so that quit requests find it running.
    QTimer::singleShot(0, c.window, [&scenario, &c] {
      if (scenario) scenario(c);
      // A failed ASSERT only returns from the scenario, skipping the quit at its end; without this
      // the loop would run until the guard fires.
      if (::testing::Test::HasFatalFailure()) controller::on_tray_quit();
      QTimer::singleShot(kLoopEndGuardMs, QCoreApplication::instance(), [] {
        ADD_FAILURE() << "the event loop did not end after the scenario";
        QCoreApplication::exit(0);
      });
    });
  };
  return controller::run_gui(args, hooks);
}

QQuickItem* slot_item(QQuickWindow& window, int n) {
  return loader_item(window, QStringLiteral("slot_%1").arg(n));
}

bool wait_until_shown(QQuickWindow& window) {
  bool swapped = false;
  auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                     [&swapped] { swapped = true; });
  window.update();  // a window already drawn draws once more
  const bool shown = marl_testing::run_until([&] { return window.isExposed() && swapped; });
  // The slot writes to a local variable, so it must not outlive this call.
  QObject::disconnect(connection);
  return shown;
}

bool wait_until_active(QQuickWindow& window) {
  if (!wait_until_shown(window)) return false;
  window.requestActivate();
  return marl_testing::run_until([&] { return window.isActive(); });
}

// Null both when no loader has this name and when the loader holds no item at the moment.
QQuickItem* loader_item(QQuickWindow& window, const QString& name) {
  auto* loader = window.findChild<QQuickItem*>(name);
  return loader == nullptr ? nullptr : loader->property("item").value<QQuickItem*>();
}

QQuickItem* wait_for_search_field(QQuickWindow& window) {
  if (!wait_until_active(window)) return nullptr;
  auto* field = window.property("search_field").value<QQuickItem*>();
  if (field == nullptr || !marl_testing::run_until([&] { return field->hasActiveFocus(); }))
    return nullptr;
  return field;
}

// Settled means two successive polls, 50 ms apart, map the point to the same scene position. A
// failed ASSERT here leaves only this function: the caller's scenario goes on.
void click_settled(QQuickWindow& window, QQuickItem* item, QPointF at) {
  ASSERT_NE(item, nullptr);
  QPointF last(-1, -1);
  ASSERT_TRUE(marl_testing::run_until([&] {
    const QPointF now = item->mapToScene(at);
    const bool still = item->isVisible() && item->width() > 0 && now == last;
    last = now;
    if (!still) QTest::qWait(50);
    return still;
  }));
  ASSERT_TRUE(wait_until_shown(window));
  // Mapped afresh, since the item may have moved while the frame was awaited.
  QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
}

// Counts lines, not occurrences: "a a\na" with "a" gives 2. A last line without a newline counts
// too.
int count_lines_with(std::string_view text, std::string_view part) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start).find(part) != std::string_view::npos) ++count;
    start = end + 1;
  }
  return count;
}

bool instance_lock_free(const std::filesystem::path& data_folder) {
  auto lock = controller::acquire_instance_lock(data_folder, false);
  return lock && lock->locked;
}

QQuickItem* find_child(QQuickItem* host, std::string_view name) {
  return marl_testing::find_item(host, QString::fromUtf8(name));
}

QQuickItem* child(QQuickItem* host, std::string_view name) {
  if (QQuickItem* found = find_child(host, name)) return found;
  std::string where = "its host is null";
  if (host != nullptr) {
    const QString host_name = host->objectName().isEmpty()
                                  ? QString::fromLatin1(host->metaObject()->className())
                                  : host->objectName();
    where = "under \"" + host_name.toStdString() + "\"";
  }
  ADD_FAILURE() << "no item named \"" << name << "\" (" << where << ")";
  auto* absent = new QQuickItem;
  absent->setObjectName(QStringLiteral("absent ") + QString::fromUtf8(name));
  absent->setParent(QCoreApplication::instance());
  return absent;
}

QQuickItem* repeated(QQuickItem* repeater, int index) {
  QQuickItem* row = nullptr;
  if (repeater != nullptr)
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, row),
                              Q_ARG(int, index));
  return row;
}

std::int64_t quiet_home_with(marl_testing::GuiHome& home,
                             const std::vector<marl_testing::LibraryPdf>& pdfs) {
  home.write_settings([](auto& s) {
    s.last_version = std::string(marl_core::update::application_version);
    s.check_updates = false;
  });
  return home.index_library(pdfs);
}

}  // namespace marlpdf::e2e
