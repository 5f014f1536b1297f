// A damaged index in the running application, end to end: the real window
// on a temporary home whose index the real workers built, then twelve pages
// in the middle of index_v2.db written over with noise (the file still
// opens). Met at the start or while the window runs, the damage is moved
// aside, a fresh index is filled again from the folders, the user is told
// once, the pins stay, and searches find the pages again.

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <string>
#include <string_view>

#include "appdata/app_dirs.h"
#include "appdata/user_files.h"
#include "controller/core/ui_post.h"
#include "controller/indexing/index_reset.h"
#include "controller/run_gui.h"
#include "e2e/gui_run.h"
#include "testing/damaged_file.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::e2e {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
using controller::Controller;
using marl_testing::run_until;

const QString kNotice = QString::fromUtf8(controller::kIndexReplacedNotice.data(),
                                          static_cast<qsizetype>(controller::kIndexReplacedNotice.size()));

// The copies of a damaged index moved aside in the data folder.
int moved_aside_copies(const marl_testing::GuiHome& home) {
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(home.data_folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("index_v2.db.corrupt-") && !name.ends_with("-wal") &&
        !name.ends_with("-shm"))
      ++copies;
  }
  return copies;
}

// The index of the three-PDF library and one pin on its first PDF.
appdata::PinnedPages home_with_a_pin(marl_testing::GuiHome& home) {
  EXPECT_EQ(quiet_home_with(home, marl_testing::three_pdf_library()), 3);
  appdata::PinnedPages pins;
  pins.pins.push_back({home.library() / "power-supply.pdf", 2, "Ripple"});
  EXPECT_TRUE(appdata::save_pins(home.dirs(), pins));
  return pins;
}

void type_search(QQuickWindow& window, std::string_view text) {
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  for (const char letter : text) QTest::keyClick(&window, letter, {}, 30);
}

struct Moment {
  const char* name;
  bool damaged_before_the_start;
};

class DamagedIndex : public ::testing::TestWithParam<Moment> {};

TEST_P(DamagedIndex, IsRebuiltWithThePinsAndTheUserIsToldOnce) {
  marl_testing::GuiHome home;
  const appdata::PinnedPages pins = home_with_a_pin(home);
  const fs::path index = appdata::index_db_path(home.dirs());
  if (GetParam().damaged_before_the_start) marl_testing::overwrite_pages(index, 4, 12);

  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ui::AppWindowApi& api = *c.api;
    QStringList toasts;
    QObject watcher;
    QObject::connect(&api, &ui::AppWindowApi::toast_serial_changed, &watcher,
                     [&] { toasts << api.toast_text(); });
    ASSERT_NE(wait_for_search_field(window), nullptr);

    if (!GetParam().damaged_before_the_start) {
      type_search(window, "ripple");
      ASSERT_TRUE(run_until([&] { return api.result_summary() == "1 match in 1 PDF"; }))
          << api.result_summary().toStdString();
      marl_testing::overwrite_pages(index, 4, 12);
      type_search(window, "voltage");
    }

    // Told once, and filled again from the folders.
    ASSERT_TRUE(run_until([&] { return toasts.contains(kNotice); }, std::chrono::seconds(120)))
        << toasts.join(" | ").toStdString();
    ASSERT_TRUE(run_until([&] { return api.indexed_file_count() == 3; }, std::chrono::seconds(120)))
        << api.indexed_count_text().toStdString();
    EXPECT_EQ(api.indexed_count_text(), "3 PDFs indexed");
    EXPECT_EQ(moved_aside_copies(home), 1);

    // The pin is still in the strip, and its page opens.
    ASSERT_EQ(api.pin_rows()->rows().size(), 1u);
    EXPECT_EQ(api.pin_rows()->rows()[0].label, "Ripple");

    // Searches answer from the new index.
    type_search(window, "photonic");
    ASSERT_TRUE(run_until([&] { return api.result_summary() == "1 match in 1 PDF"; }))
        << api.result_summary().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(toasts.count(kNotice), 1) << toasts.join(" | ").toStdString();
    for (const QString& toast : toasts)
      EXPECT_FALSE(toast.startsWith("Search failed")) << toast.toStdString();
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(appdata::load_pins(home.dirs()), pins) << "pins.json is as it was";
  EXPECT_EQ(count_lines_with(home.gui_log(), "database unreadable ("), 1) << home.gui_log();
}

INSTANTIATE_TEST_SUITE_P(Moments, DamagedIndex,
                         ::testing::Values(Moment{"AtTheStart", true},
                                           Moment{"WhileTheWindowRuns", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marlpdf::e2e
