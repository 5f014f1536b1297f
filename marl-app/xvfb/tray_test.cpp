// The tray on a real X server: trayer is the tray host, the desktop
// application runs in this process on the xcb platform, and the icon and its
// menu are clicked with xdotool as a user would.

#include <map>
#include <optional>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "controller/controller.h"
#include "controller/core/ui_post.h"
#include "e2e/gui_run.h"
#include "platform/spawn.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "ui/api/tray_icon.h"
#include "xvfb/xdotool.h"

namespace marlpdf::xvfb {
namespace {

using controller::Controller;
using marl_testing::run_until;

// A click with `button` at a point of the screen.
bool click_at(QPoint global, int button) {
  return xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y()), "click",
                  std::to_string(button)});
}

// trayer's panel on the screen, as the X server places it.
std::optional<QRect> tray_panel() {
  auto run = marl_core::platform::run_and_capture(
      {"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "trayer", "getwindowgeometry",
       "--shell"},
      std::chrono::seconds(60));
  if (!run || run->exit_code != 0) return std::nullopt;
  std::map<QString, int> values;
  for (const QString& line : QString::fromStdString(run->output).split('\n')) {
    const auto parts = line.split('=');
    if (parts.size() == 2) values[parts[0]] = parts[1].toInt();
  }
  if (!values.contains("WIDTH")) return std::nullopt;
  return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

// Until trayer has embedded the icon, Qt places it where the window was
// made, not where it is shown, and trayer resizes its panel around a new
// icon. The icon is ready for clicks once the X server has it inside the
// panel at the same place twice in a row.
bool wait_until_docked(const ui::TrayIcon& tray) {
  QRect last;
  return run_until([&] {
    const QRect icon = tray.system_icon().geometry();
    const auto panel = tray_panel();
    const bool settled = icon.isValid() && panel && panel->contains(icon) && icon == last;
    last = icon;
    return settled;
  });
}

bool click_icon(const ui::TrayIcon& tray, int button) {
  return click_at(tray.system_icon().geometry().center(), button);
}

// Opens the icon's menu and clicks the entry `text`.
void choose_from_menu(const ui::TrayIcon& tray, const QString& text) {
  QMenu& menu = tray.menu();
  ASSERT_TRUE(click_icon(tray, 3));
  ASSERT_TRUE(run_until([&] { return menu.isVisible(); })) << "the menu did not open";
  for (QAction* action : menu.actions()) {
    if (action->text() != text) continue;
    ASSERT_TRUE(click_at(menu.mapToGlobal(menu.actionGeometry(action).center()), 1));
    return;
  }
  FAIL() << "no entry " << text.toStdString();
}

// trayer as the system tray, for the whole program.
class TrayHost : public ::testing::Environment {
 public:
  void SetUp() override {
    trayer_.emplace(marl_testing::AppProcess::start(
        {"/usr/bin/trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
         "--height", "32", "--SetDockType", "false", "--transparent", "false"}));
    // Its panel is mapped once it owns the tray selection.
    ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--class", "trayer"}))
        << trayer_->err();
  }
  void TearDown() override { trayer_.reset(); }

 private:
  std::optional<marl_testing::AppProcess> trayer_;
};

TEST(Tray, OpensAndQuitsTheApplicationFromTheTray) {
  marl_testing::GuiHome home;
  home.env().unset("QT_QPA_PLATFORM");
  home.write_settings([](auto& s) { s.keep_in_tray = true; });
  bool hidden_at_quit = false;
  auto result = e2e::run_gui_with({"marlpdf"}, [&](Controller& c) {
    // The tray is made once the window's first frame is drawn, so that
    // making it does not hold up the window.
    EXPECT_EQ(c.tray, nullptr) << "a tray before the first frame";
    ASSERT_TRUE(run_until([&] { return c.tray != nullptr; })) << "trayer offers a tray";
    const ui::TrayIcon& tray = *c.tray;
    EXPECT_TRUE(tray.system_icon().isVisible());
    EXPECT_EQ(tray.system_icon().toolTip(), "MarlPdf");
    QStringList entries;
    for (QAction* action : tray.menu().actions()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Open MarlPdf", "Quit MarlPdf"}));
    ASSERT_TRUE(e2e::wait_until_shown(*c.window));
    ASSERT_TRUE(wait_until_docked(tray)) << "the icon never settled in trayer's panel";

    // Closing keeps the application in the tray. The rest runs from the
    // event loop: had the close asked it to quit, it would never run.
    c.window->close();
    QTimer::singleShot(0, c.window, [&] {
      EXPECT_FALSE(c.window->isVisible());

      ASSERT_TRUE(click_icon(tray, 1));
      EXPECT_TRUE(run_until([&] { return c.window->isVisible(); })) << "a click opens";

      c.window->hide();
      choose_from_menu(tray, "Open MarlPdf");
      EXPECT_TRUE(run_until([&] { return c.window->isVisible(); })) << "Open MarlPdf opens";

      c.window->hide();
      QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                       [&] { hidden_at_quit = !c.window->isVisible(); });
      choose_from_menu(tray, "Quit MarlPdf");
      if (::testing::Test::HasFatalFailure()) controller::on_tray_quit();
    });
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(hidden_at_quit);
  EXPECT_EQ(home.gui_log().find("tray unavailable"), std::string::npos) << home.gui_log();
}

}  // namespace
}  // namespace marlpdf::xvfb

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new marlpdf::xvfb::TrayHost);
  return RUN_ALL_TESTS();
}
