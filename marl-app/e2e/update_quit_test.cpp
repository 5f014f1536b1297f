// Quitting the running application from the tray while an update check or an
// update install talks to the (loopback) update host: the run ends normally,
// the transfer is stopped rather than left running past the end, and nothing
// of a half-downloaded release is applied or left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "controller/updates/update_handlers.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "ui/api/app_window_api.h"
#include "update/test_support.h"
#include "update/update_install.h"

namespace marlpdf::e2e {
namespace {

namespace fs = std::filesystem;
namespace update = marl_core::update;
using controller::Controller;
using marl_testing::run_until;

const std::string kArchive = "MarlPdf-0.6.0-linux-x64.zip";

struct QuitCase {
  const char* name;
  bool install;         // "Update"; else "Check now"
  std::string stalled;  // the request the host holds
  marl_testing::HttpsFault fault;
  const char* log_line;  // what the ended thread logged
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitDuringUpdate : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitDuringUpdate, StopsTheTransferAndAppliesNothing) {
  const QuitCase& c = GetParam();
  marl_testing::GuiHome home;
  home.write_settings([](auto& s) { s.check_updates = false; });
  update::testing_support::UpdateScene scene;
  const fs::path archive = scene.host_root() / "build" / "release.zip";
  update::testing_support::make_zip(archive,
                                    update::testing_support::UpdateScene::release_entries("0.6.0"));
  ASSERT_GT(fs::file_size(archive), 8192u) << "larger than what the stalled host sends";
  scene.publish("0.6.0", archive, kArchive);
  scene.server().set_fault(c.stalled, c.fault);
  // "Check now" asks the host of the environment.
  home.env().set("MARLPDF_UPDATE_HOST", scene.endpoint().host);
  home.env().set("MARLPDF_UPDATE_HOST_CA", scene.endpoint().ca_file);
  const std::string exe_before = update::testing_support::read_file(scene.exe_path());
  const fs::path staging = scene.install_dir() / ".update";

  // The install replaces the scene's stand-in executable, never this program.
  controller::UpdateInstaller installer({scene.endpoint(), scene.exe_path()});
  auto result = run_gui_with({"marlpdf"}, [&](Controller& app) {
    ASSERT_TRUE(wait_until_shown(*app.window));
    if (c.install)
      installer.start(app.handle);
    else
      emit app.api->check_updates_now();
    ASSERT_TRUE(run_until([&] {
      for (const std::string& target : scene.server().requests())
        if (target.starts_with(c.stalled)) return true;
      return false;
    }));
    // A download under way has its staging folder.
    if (c.stalled.starts_with("/dl/")) EXPECT_TRUE(fs::is_directory(staging));
    ASSERT_TRUE(run_until([&] { return app.api->update_busy(); }));
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();

  // The thread has ended with the run, without staging anything.
  EXPECT_FALSE(installer.running());
  EXPECT_FALSE(update::pending_update().has_value());
  EXPECT_EQ(count_lines_with(home.gui_log(), c.log_line), 1) << home.gui_log();
  EXPECT_EQ(count_lines_with(home.gui_log(), " ERROR "), 0) << home.gui_log();
  // The installed copy is as it was, and no partial download is left.
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(update::testing_support::read_file(scene.exe_path()), exe_before);
  EXPECT_EQ(update::testing_support::read_file(scene.install_dir() / "version.txt"), "0.5.1\n");
  EXPECT_FALSE(fs::exists(scene.install_dir() / "lib"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitDuringUpdate,
    ::testing::Values(QuitCase{"CheckWaitsForTheHost",
                               false,
                               "/latest.json",
                               {.stall_before_head = true},
                               " WARN marlpdf::controller: update check failed: stopped"},
                      QuitCase{"InstallWaitsForTheRelease",
                               true,
                               "/latest.json",
                               {.stall_before_head = true},
                               " WARN marlpdf::controller: update failed: stopped"},
                      QuitCase{"InstallDownloads",
                               true,
                               "/dl/" + kArchive,
                               {.stall_after = 8192},
                               " WARN marlpdf::controller: update failed: stopped"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marlpdf::e2e
