// The start-up notice of the running application, end to end: the real
// window on a temporary home whose settings say an older version ran last.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "appdata/settings.h"
#include "controller/core/ui_post.h"
#include "controller/run_gui.h"
#include "controller/updates/notice_handlers.h"
#include "e2e/gui_run.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::e2e {
namespace {

using controller::Controller;
using marl_testing::GuiHome;
using marl_testing::run_until;

// A failed ASSERT inside the callback returns from the callback only, not from the test, and skips
// the quit at its end.
TEST(StartupNotice, AfterAnUpdateReturnOpensTheChangesAndRetiresTheNotice) {
  GuiHome home;
  home.write_settings([](auto& s) {
    s.first_run_completed = true;
    // Older than the 0.5.1 expected below, which makes the notice due; the 0.5.1 literals in both
    // tests must move together with the application's version.
    s.last_version = "0.5.0";
    s.check_updates = false;
  });
  marl_testing::TempDir bin;
  const auto browser = marl_testing::write_stub_program(bin.path(), "browser");
  home.env().set("BROWSER", browser.string());
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    QQuickWindow& window = *c.window;
    ASSERT_TRUE(wait_until_active(window));
    QQuickItem* panel = slot_item(window, 26);
    ASSERT_NE(panel, nullptr) << "the notice is up with the first frame";
    EXPECT_EQ(c.api->notice_title(), "Updated to MarlPdf 0.5.1");
    EXPECT_EQ(c.api->notice_link_label(), "What\u2019s new");
    // The window hands key presses to the item with active focus, so Return sent any earlier could
    // miss the panel.
    ASSERT_TRUE(run_until([&] { return panel->hasActiveFocus(); }));
    QTest::keyClick(&window, Qt::Key_Return);
    // Checked without waiting: handling the key must hide the notice before keyClick returns.
    EXPECT_FALSE(c.api->notice_visible());
    const auto argv = marl_testing::wait_for_recorded_argv(browser);
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(*argv, std::vector<std::string>{controller::changelog_page_address()});
    // Pins the literal address, since the check above only compares against the same function the
    // application may use.
    EXPECT_EQ(controller::changelog_page_address(), "https://marlpdf.app/changelog/#v0.5.1");
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
  const auto stored = marl_core::appdata::load_settings(home.dirs());
  // The settings written above leave this field unset, so the 3 has to come from the run.
  EXPECT_EQ(stored.reindex_notice_version, 3);
  EXPECT_EQ(stored.last_version, "0.5.1");
}

// The start after that one: nothing to tell.
TEST(StartupNotice, TheNextStartShowsNoNotice) {
  GuiHome home;
  home.write_settings([](auto& s) {
    s.first_run_completed = true;
    s.last_version = "0.5.1";
    // Together with last_version, this repeats what the first test finds stored after its run.
    s.reindex_notice_version = 3;
    s.check_updates = false;
  });
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    // Without this wait, a missing notice could merely mean that the settings had not been read
    // yet.
    ASSERT_TRUE(run_until([&] { return c.api->settings_loaded(); }));
    EXPECT_FALSE(c.api->notice_visible());
    EXPECT_EQ(slot_item(*c.window, 26), nullptr);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace marlpdf::e2e
