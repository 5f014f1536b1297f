// The controller inside the real application, end to end: the index fills
// from the folder named in settings.json without any action, "Delete index"
// (clear_search, then reset_index_task, as its handler calls them) empties
// it and the rescan fills it again, and the tray's quit ends everything. And
// the window as a light-theme start shows it (build/screenshots).

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "appdata/settings.h"
#include "controller/controller.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_post.h"
#include "controller/indexing/index_counts.h"
#include "controller/indexing/index_reset.h"
#include "controller/search/clear_search.h"
#include "db/file_rows.h"
#include "db/index_db.h"
#include "e2e/gui_run.h"
#include "testing/child_processes.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::e2e {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
using marl_testing::run_until;

std::int64_t indexed_files(const fs::path& db_path) {
  auto conn = marl_core::db::open_index_db_read_only(db_path);
  return conn ? marl_core::db::count_indexed_files(*conn) : -1;
}

TEST(ControllerEndToEnd, TheIndexFillsIsDeletedAndFillsAgainThenTheTrayQuitEndsAll) {
  marl_testing::GuiHome home;
  for (const auto& pdf : marl_testing::three_pdf_library())
    marl_testing::write_pdf(home.library() / pdf.name, pdf.doc);
  home.write_settings([](auto& s) { s.check_updates = false; });
  const fs::path db_path = appdata::index_db_path(home.dirs());
  const fs::path data = home.data_folder();

  auto result = run_gui_with({"marlpdf"}, [&](controller::Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    ASSERT_TRUE(run_until([&] { return indexed_files(db_path) == 3; }, std::chrono::seconds(60)))
        << "the first scan starts by itself";
    ASSERT_FALSE(marl_testing::live_children().empty()) << "the workers run";

    // What the "Delete index" handler does, with no confirmation step. The
    // rescan starts at once and the refresh loop may show its count before
    // this thread looks, so every text the count shows from here is recorded.
    QStringList counts_shown;
    ASSERT_TRUE(run_until([&] { return c.api->indexed_count_text() == "3 PDFs indexed"; }));
    QObject recorder;  // declared after the list, so the connection ends first
    QObject::connect(c.api.data(), &ui::AppWindowApi::indexed_count_text_changed, &recorder,
                     [&] { counts_shown << c.api->indexed_count_text(); });
    controller::clear_search(c.handle, *c.api);
    controller::reset_index_task(c.handle);
    ASSERT_TRUE(run_until([&] { return c.api->toast_text() == "Index cleared"; }));
    EXPECT_TRUE(counts_shown.contains("0 PDFs indexed")) << counts_shown.join(", ").toStdString();
    EXPECT_TRUE(c.api->query_blank());
    EXPECT_TRUE(run_until([&] { return indexed_files(db_path) == 3; }, std::chrono::seconds(60)))
        << "the rescan fills the index again";
    EXPECT_EQ(appdata::load_settings(home.dirs()).roots, std::vector<fs::path>{home.library()})
        << "the folders stay";

    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << (result ? "" : result.error());
  EXPECT_TRUE(instance_lock_free(data)) << "the lock is released";
  EXPECT_TRUE(run_until([] { return marl_testing::live_children().empty(); }))
      << "no worker process is left";
}

TEST(ControllerEndToEnd, ScreenshotOfALightStart) {
  marl_testing::GuiHome home;
  home.write_settings([](auto& s) {
    s.theme = appdata::Theme::Light;
    s.check_updates = false;
  });
  ASSERT_EQ(home.index_library(), 3);
  auto result = run_gui_with({"marlpdf"}, [&](controller::Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    EXPECT_FALSE(c.api->dark_mode());
    EXPECT_EQ(c.api->indexed_count_text(), "3 PDFs indexed");
    marl_testing::drain_events();
    const QImage image = c.window->grabWindow();
    const QDir folder(QStringLiteral(MARL_BINARY_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath("."));
    EXPECT_TRUE(!image.isNull() && image.save(folder.filePath("startup-light.png")));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << (result ? "" : result.error());
}

}  // namespace
}  // namespace marlpdf::e2e
