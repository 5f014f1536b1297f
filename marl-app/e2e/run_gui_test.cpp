// The desktop application end to end, in the test's process: start, the
// command line's search, second launches by the real executable, the ways
// out, a staged update at the end, and the starts that must fail.

#include "controller/run_gui.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "appdata/app_dirs.h"
#include "appdata/desktop_integration.h"
#include "appdata/settings.h"
#include "appdata/user_files.h"
#include "controller/core/gui_application.h"
#include "controller/core/ui_post.h"
#include "controller/library/pins.h"
#include "controller/settings/settings_apply.h"
#include "controller/single_instance.h"
#include "e2e/gui_run.h"
#include "testing/app_process.h"
#include "testing/other_user.h"
#include "testing/gui_home.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"
#include "testing/stub_program.h"
#include "testing/test_account.h"
#include "testing/update_host.h"
#include "testing/window_callbacks.h"
#include "ui/api/app_window_api.h"
#include "ui/embedded_fonts.h"
#include "ui/window_fonts.h"
#include "update/update_install.h"
#include "update/update_types.h"

namespace marlpdf::e2e {
namespace {

namespace fs = std::filesystem;
using controller::Controller;
using marl_testing::AppProcess;
using marl_testing::GuiHome;
using marl_testing::run_until;
using marl_testing::SignalRecorder;
using marl_testing::window_callbacks;

const std::string kSecondLaunchLine =
    " INFO marlpdf::controller: second launch: showing the window";
const QStringList kSearchEverywhere = {"clear_scope", "query_edited", "submit_query",
                                       "save_search_history"};

std::vector<std::string> lines_with(std::string_view text, std::string_view part) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    if (line.find(part) != std::string_view::npos) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

// A second launch by the real executable, with the test's environment.
AppProcess start_second_launch(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {marl_testing::marlpdf_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return AppProcess::start(argv);
}

// A second launch waits until the running instance has taken its request,
// so this instance's loop keeps running (and polling) meanwhile.
int finish_second_launch(AppProcess& child, std::string* err = nullptr) {
  run_until([&] { return !child.running(); }, std::chrono::seconds(30));
  const int status = child.wait();
  if (err != nullptr) *err = child.err();
  return status;
}

int second_launch(const std::vector<std::string>& args, std::string* err = nullptr) {
  auto child = start_second_launch(args);
  return finish_second_launch(child, err);
}

TEST(RunGui, StartsShowsTheWindowAndQuitsThroughTheTray) {
  GuiHome home;
  // The dark theme whatever the desktop prefers.
  home.write_settings([](auto& s) { s.theme = marl_core::appdata::Theme::Dark; });
  ASSERT_EQ(home.index_library(), 3);
  const fs::path data = home.data_folder();
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    EXPECT_EQ(c.window->title(), "MarlPdf");
    EXPECT_EQ(c.window->size(), QSize(1240, 800));
    EXPECT_FALSE(instance_lock_free(data));
    EXPECT_EQ(c.tray, nullptr) << "the offscreen platform has no tray";
    EXPECT_TRUE(c.api->query_text().isEmpty()) << "no search without -q";
    // It draws the theme's background (the left column's, above the
    // header's title), follows the theme at once and takes real input
    // events.
    const QPoint background(250, 5);
    const QPoint middle(620, 400);
    EXPECT_EQ(c.window->grabWindow().pixelColor(background), QColor("#121c1f"));
    c.api->write_dark_mode(false);
    EXPECT_EQ(c.window->grabWindow().pixelColor(background), QColor("#f4f7f6"));
    QTest::mouseClick(c.window, Qt::LeftButton, {}, middle);
    QTest::keyClick(c.window, Qt::Key_Tab);
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(instance_lock_free(data)) << "released at the end";
  EXPECT_TRUE(fs::exists(data / "instance.lock")) << "the lock file stays";
  const std::string log = home.gui_log();
  EXPECT_EQ(lines_with(log, " WARN marlpdf::controller: tray unavailable: ").size(), 1u) << log;
  EXPECT_TRUE(lines_with(log, "ERROR").empty()) << log;
}

// The start's background work - the indexer's first scan, the update check,
// the embedder's warm-up - waits for the window's first frame, so that it
// does not compete with drawing it; then it runs without a click.
TEST(RunGui, BackgroundWorkBeginsOnceTheFirstFrameIsDrawn) {
  GuiHome home;
  home.write_settings();
  marl_testing::UpdateHost host(home, R"({"version":"0.0.1","files":{}})");
  bool indexer_ran_when_shown = true;
  controller::GuiHooks hooks;
  hooks.worker_exe = marl_testing::marlpdf_path();
  hooks.window_shown = [&](Controller& c) {
    indexer_ran_when_shown = c.services->main_task_running();
    QTimer::singleShot(0, c.window, [&c, &host] {
      EXPECT_TRUE(wait_until_shown(*c.window));
      EXPECT_TRUE(marl_testing::run_until([&] { return c.services->main_task_running(); }));
      EXPECT_TRUE(marl_testing::run_until([&] { return !host.server.requests().empty(); }));
      controller::on_tray_quit();
    });
  };
  const std::vector<std::string> args = {"marlpdf"};
  auto result = controller::run_gui(args, hooks);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(indexer_ran_when_shown);
}

// The fonts of the first frame are kept for the next start, which makes
// them ready before its window's objects are made; what an earlier start
// left in the file (here a stale font and a line that is none) is replaced.
TEST(RunGui, TheFirstFramesFontsAreKeptForTheNextStart) {
  GuiHome home;
  home.write_settings();
  const fs::path file = marl_core::appdata::window_fonts_path(home.dirs());
  const std::string stale = "Mona Sans,-1,77,5,400,0,0,0,0,0,0,0,0,0,0,1\nnot a font\n";
  ASSERT_TRUE(marl_core::appdata::write_file_atomically(file, stale));
  const auto kept = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    const QByteArray shown = ui::encode_fonts(ui::fonts_in_window(*c.window));
    EXPECT_TRUE(shown.contains("Mona Sans Expanded,")) << shown.toStdString();
    EXPECT_TRUE(run_until([&] { return kept() == shown.toStdString(); })) << kept();
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The desktop-portal theme needs a session bus; without one (no address,
// no socket in the runtime folder, no X display to start one) it is not
// asked for, as Qt's theme would keep a question nobody can answer.
TEST(RunGui, WithoutASessionBusThePortalThemeIsNotAskedFor) {
  GuiHome home;  // a runtime folder of its own, with no bus socket
  home.write_settings();
  home.env().unset("DBUS_SESSION_BUS_ADDRESS");
  home.env().unset("DISPLAY");
  bool requested = true;
  auto result = run_gui_with({"marlpdf"}, [&](Controller&) {
    requested = controller::portal_theme_requested();
    controller::on_tray_quit();
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(requested);
}

// The launcher thread is joined before run_gui returns: its work is done.
TEST(RunGui, LauncherWorkIsDoneWhenTheRunEnds) {
  GuiHome home;
  auto result = run_gui_with({"marlpdf"}, [&](Controller&) { controller::on_tray_quit(); });
  EXPECT_TRUE(result) << result.error();
  auto desktop = marl_core::appdata::resolve_desktop_folders();
  ASSERT_TRUE(desktop);
  EXPECT_TRUE(fs::exists(desktop->autostart_file));
  EXPECT_TRUE(fs::exists(desktop->menu_file));
}

// Tests and benchmarks run the window's code more than once in one process:
// once a GUI run has ended, posts to a window of the process arrive again.
TEST(RunGui, PostsArriveAgainOnceARunHasEnded) {
  GuiHome home;
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();

  int argc = 1;
  char name[] = "marlpdf";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ui::AppWindowApi api;
  bool posted = false;
  std::thread([&] {
    ui::post_to_window(&api, [&posted](ui::AppWindowApi&) { posted = true; });
  }).join();
  EXPECT_TRUE(run_until([&] { return posted; }, std::chrono::seconds(5)));
}

TEST(RunGui, WaitForExitWithoutAnotherInstanceStartsAtOnce) {
  GuiHome home;
  auto result = run_gui_with({"marlpdf", "--wait-for-exit"}, [&](Controller& c) {
    EXPECT_TRUE(wait_until_shown(*c.window));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
}

TEST(RunGui, CommandLineSearchRunsOnceTheWindowIsUp) {
  GuiHome home;
  auto result = run_gui_with({"marlpdf", "-q", "  power   supply "}, [&](Controller& c) {
    EXPECT_EQ(c.api->query_text(), "power supply");
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
}

// The clipboard is read before the instance lock, so the application
// object is made that early; a clipboard without text starts no search.
TEST(RunGui, ClipboardWithoutTextStartsWithoutASearch) {
  GuiHome home;
  auto result = run_gui_with({"marlpdf", "--query-clipboard"}, [&](Controller& c) {
    EXPECT_TRUE(wait_until_shown(*c.window));
    EXPECT_TRUE(c.api->query_text().isEmpty());
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
}

// A desktop account as Debian and Ubuntu make it: a group of its own, and
// the umask that goes with it (002), under which the desktop's own folders
// (~/.config, ~/.local, ~/.local/share) are 0775 before the program first
// runs; or umask 000, under which the program makes every folder itself.
// As that account, the window starts, a second launch hands its search
// over, a pin and a settings change are saved without a toast, the menu and
// autostart entries are made, and a second start takes all of it.
class OrdinaryDesktop : public ::testing::TestWithParam<mode_t> {};

TEST_P(OrdinaryDesktop, TheWholePathWorksForTheUsersOwnGroup) {
  const mode_t mask = GetParam();
  marl_testing::OtherUserDir tmp;
  if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
  auto user = marl_testing::TestAccount::make();
  if (!user) GTEST_SKIP() << user.error();
  const fs::path home = tmp / (*user)->name();
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), (*user)->uid(), (*user)->gid()), 0);
  if (mask == 002) {
    // What other programs of the desktop made before this one first ran.
    auto made = (*user)->run(mask, [&]() -> std::optional<std::string> {
      for (const char* f : {".config", ".local", ".local/share", "run"})
        if (::mkdir((home / f).c_str(), 0777) != 0) return std::string("mkdir ") + f;
      ::chmod((home / "run").c_str(), 0700);
      return std::nullopt;
    });
    ASSERT_EQ(made, std::nullopt);
  }
  // One run of the window as the account, each in a process of its own.
  const auto session = [&](int start) -> std::optional<std::string> {
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::mkdir((home / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    // The test's own temporary files (a second launch's output) go where
    // the account may write.
    ::mkdir((home / "tmp").c_str(), 0700);
    ::setenv("MARL_TEST_TMP", (home / "tmp").c_str(), 1);
    ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
    ::setenv("MARLPDF_UPDATE_HOST", "https://127.0.0.1:1", 1);
    ::setenv("MARLPDF_MODEL_HUB", "https://127.0.0.1:1", 1);
    const fs::path pdf = home / "a.pdf";
    std::string problems;
    // The toasts of the whole run: one posted by a save that ends after the
    // scenario (on a busy machine the pin's own) arrives while the loop
    // still runs, and is looked at all the same.
    std::vector<std::string> toasts;
    auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
      if (!wait_until_shown(*c.window)) problems += "the window was not shown; ";
      QObject::connect(c.api, &ui::AppWindowApi::toast_serial_changed, c.api,
                       [&toasts, api = c.api] {
                         toasts.push_back(api->toast_text().toStdString());
                       });
      std::string err;
      if (second_launch({"-q", "fractions"}, &err) != 0) problems += "-q: " + err + "; ";
      if (start == 0) {
        controller::apply_settings(c.handle, [](auto& s) { s.show_tips = false; });
        controller::ViewerPageRequest page;
        page.path = pdf;
        page.file_name = "a.pdf";
        page.page = 2;
        controller::stage::pin_page(c.handle, *c.api, page);
        run_until([&] {
          return !marl_core::appdata::load_pins(*marl_core::appdata::resolve_app_dirs())
                      .pins.empty();
        });
      }
      controller::on_tray_quit();
    });
    if (!result) problems += "start " + std::to_string(start) + ": " + result.error() + "; ";
    for (const std::string& toast : toasts)
      if (!toast.starts_with("Pinned")) problems += "toast: " + toast + "; ";
    auto dirs = marl_core::appdata::resolve_app_dirs();
    if (marl_core::appdata::load_settings(*dirs).show_tips) problems += "settings not saved; ";
    // (A pin of a file that is not in the index is dropped at the next start.)
    if (start == 0 && marl_core::appdata::load_pins(*dirs).pins.size() != 1)
      problems += "pin not saved; ";
    auto folders = marl_core::appdata::resolve_desktop_folders();
    for (const fs::path& entry : {folders->menu_file, folders->autostart_file}) {
      struct stat st {};
      if (::stat(entry.c_str(), &st) != 0)
        problems += entry.string() + " missing; ";
      else if ((st.st_mode & 07777) != 0644)
        problems += entry.string() + " not 0644; ";
      if (::stat(entry.parent_path().c_str(), &st) != 0 || (st.st_mode & 07777) != 0755)
        problems += entry.parent_path().string() + " not 0755; ";
    }
    if (problems.empty()) return std::nullopt;
    return problems;
  };
  EXPECT_EQ((*user)->run(mask, [&] { return session(0); }), std::nullopt);
  EXPECT_EQ((*user)->run(mask, [&] { return session(1); }), std::nullopt)
      << "the next start takes what the first one made";
}

INSTANTIATE_TEST_SUITE_P(Umask, OrdinaryDesktop, ::testing::Values(mode_t{002}, mode_t{000}),
                         [](const auto& info) { return info.param == 002 ? "002" : "000"; });

TEST(RunGui, SecondLaunchesHandOverTheirSearch) {
  GuiHome home;
  const fs::path data = home.data_folder();
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    SignalRecorder recorder(*c.api);
    struct stat before {};
    ASSERT_EQ(::stat(home.gui_log_file().c_str(), &before), 0);
    const std::string log_before = home.gui_log();

    std::string err;
    EXPECT_EQ(second_launch({"-q", "  power   supply "}, &err), 0);
    EXPECT_EQ(err, "");
    ASSERT_TRUE(run_until([&] { return window_callbacks(recorder).size() >= 4; }));
    EXPECT_EQ(window_callbacks(recorder), kSearchEverywhere);
    ASSERT_EQ(recorder.of("query_edited").size(), 1u);
    EXPECT_EQ(recorder.of("query_edited")[0].args.value(0).toString(), "power supply");
    EXPECT_FALSE(fs::exists(data / "show-window.request"));
    EXPECT_FALSE(fs::exists(data / "show-window.taken"));

    // The second process wrote no log: the first one's file is the same
    // file, with only the first one's own line added.
    struct stat after {};
    ASSERT_EQ(::stat(home.gui_log_file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::string log = home.gui_log();
    EXPECT_EQ(log.substr(0, log_before.size()), log_before);
    EXPECT_EQ(lines_with(log, kSecondLaunchLine).size(), 1u) << log;

    // Without options: an empty request that brings the hidden window back
    // and searches nothing. The poll waits while the request is inspected.
    recorder.clear();
    c.window->hide();
    c.second_launch_timer->stop();
    auto plain = start_second_launch({});
    EXPECT_TRUE(run_until([&] { return fs::exists(data / "show-window.request"); }));
    EXPECT_EQ(marl_testing::read_file_bytes(data / "show-window.request"), "");
    c.second_launch_timer->start();
    EXPECT_TRUE(run_until([&] { return c.window->isVisible(); }));
    EXPECT_EQ(finish_second_launch(plain), 0);
    EXPECT_FALSE(fs::exists(data / "show-window.request"));
    EXPECT_EQ(window_callbacks(recorder), QStringList{});
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
}

// A process of the same user that opens the same index meets the same lock,
// whatever its environment: one started without a runtime folder (sudo -u,
// an ssh session) beside a desktop session's window, or the other way round.
// The second one hands over; it never opens a window or the index. The
// parameter: whether the running window has a runtime folder (the launch
// then has none, and the other way round).
class RuntimeFolder : public ::testing::TestWithParam<bool> {};

TEST_P(RuntimeFolder, ASecondLaunchWithOrWithoutOneHandsOver) {
  const bool window_has_one = GetParam();
  GuiHome home;
  const std::string runtime = (home.path() / "run").string();
  if (!window_has_one) home.env().unset("XDG_RUNTIME_DIR");
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    SignalRecorder recorder(*c.api);
    auto launch = AppProcess::start(
        {marl_testing::marlpdf_path(), "-q", "handed over"},
        {window_has_one ? std::string("XDG_RUNTIME_DIR") : "XDG_RUNTIME_DIR=" + runtime});
    // A launch that took a lock of its own runs a window of its own.
    run_until([&] { return !launch.running(); }, std::chrono::seconds(15));
    if (launch.running()) launch.send_signal(SIGKILL);
    EXPECT_EQ(launch.wait(), 0) << launch.err();
    ASSERT_TRUE(run_until([&] { return recorder.of("query_edited").size() == 1; }));
    EXPECT_EQ(recorder.of("query_edited")[0].args.value(0).toString(), "handed over");
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(lines_with(home.gui_log(), kSecondLaunchLine).size(), 1u) << home.gui_log();
}

INSTANTIATE_TEST_SUITE_P(WindowHasOne, RuntimeFolder, ::testing::Bool());

// A runtime folder that others may write in (mode 1777) with a "MarlPdf"
// link that another account planted, leading into a folder of the user's
// where a lock is held. The start neither follows the link nor makes that
// folder private nor meets the lock there; a relaunch after an update
// (--wait-for-exit) does not wait on it either.
class PlantedRuntimeFolder : public ::testing::TestWithParam<bool> {};

TEST_P(PlantedRuntimeFolder, IsLeftAlone) {
  const bool wait_for_exit = GetParam();
  GuiHome home;
  const fs::path shared = home.path() / "shared-run";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  home.env().set("XDG_RUNTIME_DIR", shared.string());
  const fs::path target = home.path() / "documents";
  fs::create_directories(target);
  marl_testing::open_to_others(target);
  const fs::path link = shared / "MarlPdf";
  fs::create_symlink(target, link);
  if (marl_testing::can_act_as_other_user())
    ASSERT_EQ(::lchown(link.c_str(), marl_testing::kNobody, marl_testing::kNobody), 0);
  auto held = controller::acquire_instance_lock(target, false);
  ASSERT_TRUE(held && held->locked);
  const auto mode_before = fs::status(target).permissions();

  std::vector<std::string> args = {"marlpdf"};
  if (wait_for_exit) args.push_back("--wait-for-exit");
  bool shown = false;
  auto result = run_gui_with(args, [&](Controller& c) {
    shown = wait_until_shown(*c.window);
    EXPECT_FALSE(instance_lock_free(home.data_folder()));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
  EXPECT_TRUE(shown);
  EXPECT_EQ(fs::status(target).permissions(), mode_before);
  EXPECT_FALSE(fs::exists(target / "show-window.request"));
  EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(WaitForExit, PlantedRuntimeFolder, ::testing::Bool());

// Earlier builds kept the lock in the runtime folder: the executable such a
// build starts after an update waits until it lets go of that lock too.
TEST(RunGui, WaitForExitAlsoWaitsForTheRuntimeFolderLockOfAnEarlierBuild) {
  GuiHome home;
  const fs::path earlier = home.path() / "run" / "MarlPdf";
  fs::create_directories(earlier);
  fs::permissions(earlier, fs::perms::owner_all);
  auto held = controller::acquire_instance_lock(earlier, false);
  ASSERT_TRUE(held && held->locked);
  std::atomic<bool> released = false;
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    released = true;
    *held = controller::InstanceLock{};
  });
  bool released_when_shown = false;
  auto result = run_gui_with({"marlpdf", "--wait-for-exit"}, [&](Controller& c) {
    EXPECT_TRUE(wait_until_shown(*c.window));
    released_when_shown = released;
    controller::on_tray_quit();
  });
  ending.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_TRUE(released_when_shown);
}

// The index benchmark deletes its database first. Given the index of a
// running window from another environment (so its path is not this
// environment's own index), it refuses while the window holds the index.
TEST(RunGui, TheIndexBenchmarkRefusesTheIndexOfARunningWindow) {
  GuiHome home;
  home.write_settings();
  ASSERT_EQ(home.index_library(), 3);
  const fs::path index = marl_core::appdata::index_db_path(home.dirs());
  const fs::path elsewhere = home.path() / "elsewhere";
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    struct stat before {};
    ASSERT_EQ(::stat(index.c_str(), &before), 0);
    auto bench = AppProcess::start(
        {marl_testing::marlpdf_path(), "--bench-index", home.library().string(), "--db",
         index.string()},
        {"XDG_DATA_HOME=" + (elsewhere / "data").string(),
         "XDG_CONFIG_HOME=" + (elsewhere / "config").string()});
    run_until([&] { return !bench.running(); }, std::chrono::seconds(60));
    EXPECT_EQ(bench.wait(), 2) << bench.out() << bench.err();  // refused before any work
    EXPECT_NE(bench.err().find("is the index of a running MarlPdf"), std::string::npos)
        << bench.err();
    struct stat after {};
    ASSERT_EQ(::stat(index.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the index was replaced";
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
}

TEST(RunGui, LaunchesWithinOnePollGiveOneSearchForTheLastText) {
  GuiHome home;
  const fs::path data = home.data_folder();
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    SignalRecorder recorder(*c.api);
    c.second_launch_timer->stop();
    // Each launch waits for its request to be taken; the last one written is.
    std::vector<AppProcess> launches;
    for (const char* text : {"one", "two", "three"}) {
      launches.push_back(start_second_launch({"-q", text}));
      EXPECT_TRUE(run_until(
          [&] { return marl_testing::read_file_bytes(data / "show-window.request") == text; }));
    }
    c.second_launch_timer->start();
    for (auto& launch : launches) EXPECT_EQ(finish_second_launch(launch), 0);
    ASSERT_TRUE(run_until([&] { return recorder.of("save_search_history").size() == 1; }));
    EXPECT_EQ(window_callbacks(recorder), kSearchEverywhere);
    EXPECT_EQ(recorder.of("query_edited")[0].args.value(0).toString(), "three");
    EXPECT_FALSE(fs::exists(data / "show-window.request"));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(lines_with(home.gui_log(), kSecondLaunchLine).size(), 1u);
}

TEST(RunGui, RequestWithInvalidUtf8IsConsumedWithoutRaisingTheWindow) {
  GuiHome home;
  const fs::path data = home.data_folder();
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    c.window->hide();
    SignalRecorder recorder(*c.api);
    marl_testing::write_file_bytes(data / "show-window.request", "bad \xff\xfe");
    EXPECT_TRUE(run_until([&] { return !fs::exists(data / "show-window.request"); }));
    EXPECT_FALSE(fs::exists(data / "show-window.taken"));
    EXPECT_FALSE(c.window->isVisible());
    EXPECT_EQ(window_callbacks(recorder), QStringList{});
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
  EXPECT_TRUE(lines_with(home.gui_log(), kSecondLaunchLine).empty());
}

TEST(RunGui, RequestsFromBeforeTheStartAreDroppedAndLeftoversReplaced) {
  GuiHome home;
  const fs::path data = home.data_folder();
  marl_testing::write_file_bytes(data / "show-window.request", "stale");
  marl_testing::write_file_bytes(data / "show-window.taken", "leftover");
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    EXPECT_FALSE(fs::exists(data / "show-window.request"));
    SignalRecorder recorder(*c.api);
    ASSERT_EQ(second_launch({"-q", "fresh"}), 0);
    ASSERT_TRUE(run_until([&] { return recorder.of("save_search_history").size() == 1; }));
    EXPECT_EQ(recorder.of("query_edited")[0].args.value(0).toString(), "fresh");
    EXPECT_FALSE(fs::exists(data / "show-window.taken"));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
  // The stale request never ran: one hand-over only.
  EXPECT_EQ(lines_with(home.gui_log(), kSecondLaunchLine).size(), 1u);
}

// Closing the window ends the application unless it can stay in a tray;
// the offscreen platform has none, so keep_in_tray does not keep it.
class CloseWindow : public ::testing::TestWithParam<bool> {};

TEST_P(CloseWindow, EndsTheRunWithoutATray) {
  GuiHome home;
  home.write_settings([](auto& s) { s.keep_in_tray = GetParam(); });
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    EXPECT_EQ(controller::read_current_settings(c.handle).keep_in_tray, GetParam());
    c.window->close();
  });
  EXPECT_TRUE(result) << result.error();
  EXPECT_TRUE(instance_lock_free(home.data_folder()));
}

INSTANTIATE_TEST_SUITE_P(KeepInTray, CloseWindow, ::testing::Bool());

class QuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignal, EndsTheRunLikeTheTraysQuit) {
  GuiHome home;
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    ASSERT_TRUE(wait_until_shown(*c.window));
    ::kill(::getpid(), GetParam());
  });
  EXPECT_TRUE(result) << result.error();
  EXPECT_TRUE(instance_lock_free(home.data_folder()));
  EXPECT_TRUE(lines_with(home.gui_log(), "ERROR").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(RunGui, UpdateThatCannotBeAppliedStillRelaunches) {
  GuiHome home;
  const fs::path install = home.path() / "install";
  const fs::path staged = install / ".update" / "unpacked" / "MarlPdf-0.6.0";
  const fs::path app = marl_testing::write_stub_program(install, "app");
  marl_testing::write_file_bytes(staged / "app", "new version");
  // An earlier apply that was never finished: this one refuses to move files.
  marl_testing::write_file_bytes(install / ".update-unfinished", "");
  ASSERT_TRUE(marl_core::update::store_pending_update(
      marl_core::update::new_pending_update(install, "app", staged)));

  auto result = run_gui_with({"marlpdf"}, [&](Controller&) { controller::on_tray_quit(); });
  EXPECT_TRUE(result) << result.error();
  const auto errors = lines_with(home.gui_log(), "ERROR");
  ASSERT_EQ(errors.size(), 1u) << home.gui_log();
  EXPECT_NE(errors[0].find("ERROR marlpdf::controller: update not applied: "), std::string::npos)
      << errors[0];
  EXPECT_EQ(marl_testing::wait_for_recorded_argv(app), std::vector<std::string>{"--wait-for-exit"});
  EXPECT_EQ(marl_testing::read_file_bytes(install / "app").find("new version"), std::string::npos);
}

TEST(RunGui, ALogFileThatCannotBeMadeOnlyWarns) {
  GuiHome home;
  marl_testing::write_file_bytes(home.data_folder() / "logs", "a file where the logs go");
  auto result = run_gui_with({"marlpdf"}, [&](Controller& c) {
    EXPECT_TRUE(wait_until_shown(*c.window));
    controller::on_tray_quit();
  });
  EXPECT_TRUE(result) << result.error();
}

TEST(RunGui, FatalStartsEndWithTheirErrorAndHoldNoLock) {
  struct Row {
    const char* name;
    std::vector<std::string> env_unset;
    std::vector<std::pair<std::string, std::string>> env_set;
    bool data_folder_is_a_file = false;
    std::string error_part;
  };
  const Row rows[] = {
      {"no application folders",
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"},
       {},
       false,
       "no platform config directory"},
      {"a file in place of the data folder", {}, {}, true, "cannot create the data folder"},
      {"no display",
       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
       {},
       false,
       controller::kNoDisplayError},
      // The minimal platform's font database accepts no face.
      {"a face the font database refuses",
       {},
       {{"QT_QPA_PLATFORM", "minimal"}},
       false,
       "Mona Sans"},
  };
  for (const auto& row : rows) {
    GuiHome home;
    const fs::path data = home.path() / "data" / "MarlPdf" / "data";
    if (row.data_folder_is_a_file) marl_testing::write_file_bytes(data, "");
    for (const auto& name : row.env_unset) home.env().unset(name);
    for (const auto& [name, value] : row.env_set) home.env().set(name, value);
    bool shown = false;
    auto result = run_gui_with({"marlpdf"}, [&](Controller&) {
      shown = true;
      controller::on_tray_quit();
    });
    EXPECT_FALSE(shown) << row.name;
    ASSERT_FALSE(result) << row.name;
    EXPECT_NE(result.error().find(row.error_part), std::string::npos)
        << row.name << ": " << result.error();
    if (fs::is_directory(data)) {
      EXPECT_TRUE(instance_lock_free(data)) << row.name;
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << row.name;
    EXPECT_TRUE(ui::font_configuration_settled())
        << row.name << ": the start's font configuration is still loading";
  }
}

// The running instance here is the test: it holds the lock and, on a thread
// of its own, takes the request as the instance's poll would.
TEST(RunGui, SecondLaunchNeedsNoDisplay) {
  GuiHome home;
  ASSERT_TRUE(marl_core::appdata::prepare_app_dirs(home.dirs()));
  const fs::path data = home.data_folder();
  auto running = controller::acquire_instance_lock(data, false);
  ASSERT_TRUE(running && running->locked);
  std::atomic<bool> stop = false;
  std::optional<std::string> taken;
  std::thread poll([&] {
    while (!stop && !taken) {
      taken = controller::claim_second_launch_request(data);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) home.env().unset(name);
  auto result = controller::run_gui(std::vector<std::string>{"marlpdf", "-q", "text"});
  stop = true;
  poll.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(taken, "text");
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// A holder of the lock that never takes the request (hung, or not this
// program at all) used to leave the user with no window and no word.
TEST(RunGui, SecondLaunchSaysSoWhenTheRunningInstanceDoesNotAnswer) {
  GuiHome home;
  ASSERT_TRUE(marl_core::appdata::prepare_app_dirs(home.dirs()));
  auto running = controller::acquire_instance_lock(home.data_folder(), false);
  ASSERT_TRUE(running && running->locked);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) home.env().unset(name);
  controller::GuiHooks hooks;
  hooks.second_launch_wait = std::chrono::milliseconds(300);
  auto result = controller::run_gui(std::vector<std::string>{"marlpdf"}, hooks);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("MarlPdf is already running but did not answer"), std::string::npos)
      << result.error();
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
}  // namespace marlpdf::e2e
