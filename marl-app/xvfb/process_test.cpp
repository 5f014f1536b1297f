// The real build/marlpdf as a user starts it, on the X server of xvfb-run:
// its window, second launches, --wait-for-exit, signals and the starts that
// must fail. Runs as one program under `xvfb-run -a`; windows are found with
// xdotool.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "controller/single_instance.h"
#include "platform/spawn.h"
#include "testing/app_process.h"
#include "testing/gui_home.h"
#include "testing/update_host.h"

namespace marlpdf::xvfb {
namespace {

namespace fs = std::filesystem;
using marl_testing::AppProcess;
using marl_testing::GuiHome;

constexpr auto kWindowWait = std::chrono::seconds(60);

// Runs xdotool; its standard output, or none when it failed or found nothing.
std::optional<std::string> xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = marl_core::platform::run_and_capture(argv, kWindowWait);
  if (!run || run->exit_code != 0 || run->output.empty()) return std::nullopt;
  return run->output;
}

// Polls until `done` or the limit; the test then fails on what did not
// happen, not on time.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> window_search(pid_t pid) {
  return {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^MarlPdf$"};
}

bool has_window(pid_t pid) { return xdotool(window_search(pid)).has_value(); }

// Waits for the visible window titled "MarlPdf" of process `pid`. A waiting
// search can fail when it meets a window that is dropped while it looks;
// it is then started again.
bool window_appears(pid_t pid) {
  auto search = window_search(pid);
  search.insert(search.begin() + 1, "--sync");
  return eventually([&] { return xdotool(search).has_value(); });
}

AppProcess start_marlpdf(const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {marl_testing::marlpdf_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return AppProcess::start(argv, env);
}

// Whether `pid` waits in /proc/locks for a flock held by another process.
bool waits_for_a_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, arrow, kind, mode, access, holder;
    fields >> id >> arrow;
    if (arrow != "->") continue;
    fields >> kind >> mode >> access >> holder;
    if (kind == "FLOCK" && holder == std::to_string(pid)) return true;
  }
  return false;
}

bool lock_free(const fs::path& data) {
  auto lock = controller::acquire_instance_lock(data, false);
  return lock && lock->locked;
}

// What the children need beyond the home: the X server of xvfb-run, not the
// offscreen platform of the in-process tests.
const std::vector<std::string> kOnX = {"QT_QPA_PLATFORM"};

TEST(Process, WindowOpensAndSigtermEndsTheProcess) {
  GuiHome home;
  home.write_settings();
  auto app = start_marlpdf({}, kOnX);
  ASSERT_TRUE(window_appears(app.pid())) << app.err();
  EXPECT_FALSE(lock_free(home.data_folder()));
  app.send_signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0) << app.err();
  EXPECT_TRUE(lock_free(home.data_folder()));
  EXPECT_EQ(home.gui_log().find("ERROR"), std::string::npos) << home.gui_log();
}

// Xvfb has no direct rendering: the window is drawn by Qt Quick's software
// scene graph, chosen before the window is made (Qt reads the choice only
// when it makes its first Qt Quick window).
TEST(Process, AWindowWithoutDirectRenderingIsDrawnInSoftware) {
  GuiHome home;
  home.write_settings();
  std::vector<std::string> env = kOnX;
  env.push_back("QSG_INFO=1");
  auto app = start_marlpdf({}, env);
  ASSERT_TRUE(window_appears(app.pid())) << app.err();
  EXPECT_TRUE(eventually([&] {
    return app.err().find("qt.scenegraph.general: Loading backend software") != std::string::npos;
  })) << app.err();
  app.send_signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0) << app.err();
}

TEST(Process, SecondLaunchWithoutOptionsLeavesTheFirstLogAlone) {
  GuiHome home;
  auto first = start_marlpdf({}, kOnX);
  ASSERT_TRUE(window_appears(first.pid())) << first.err();
  struct stat before {};
  ASSERT_EQ(::stat(home.gui_log_file().c_str(), &before), 0);
  auto second = start_marlpdf({}, kOnX);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(second.err(), "");
  EXPECT_TRUE(eventually([&] { return !fs::exists(home.data_folder() / "show-window.request"); }));
  EXPECT_TRUE(eventually([&] {
    return home.gui_log().find("second launch: showing the window") != std::string::npos;
  }));
  struct stat after {};
  ASSERT_EQ(::stat(home.gui_log_file().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not rotated by the second launch";
  EXPECT_FALSE(fs::exists(home.gui_log_file().parent_path() / "marlpdf.old.log"));
  first.send_signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
}

// A window of the desktop session and a launch of the same user from
// somewhere else: without the runtime folder (sudo -u, ssh), or from a shell
// without a display, or with one that is gone, asking for the clipboard's
// text. Each meets the lock of the one index, and the launch hands over.
TEST(Process, ALaunchFromOutsideTheSessionHandsOverToTheSessionsWindow) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  std::vector<std::string> no_runtime_folder = kOnX;
  no_runtime_folder.push_back("XDG_RUNTIME_DIR");
  const Row rows[] = {
      {"no runtime folder", {"-q", "handed over"}, no_runtime_folder},
      {"the clipboard, without a display",
       {"--query-clipboard"},
       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
      {"the clipboard, on a display that cannot be opened",
       {"--query-clipboard"},
       {"DISPLAY=:4242", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GuiHome home;
    home.write_settings();
    auto first = start_marlpdf({}, kOnX);
    ASSERT_TRUE(window_appears(first.pid())) << first.err();
    auto second = start_marlpdf(row.args, row.env);
    ASSERT_TRUE(eventually([&] { return !second.running(); }, std::chrono::seconds(15)))
        << "a second window runs";
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_TRUE(eventually([&] {
      return home.gui_log().find("second launch: showing the window") != std::string::npos;
    }));
    EXPECT_FALSE(lock_free(home.data_folder()));
    first.send_signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.err();
  }
}

// Started with no session bus (none named, none in the runtime folder) on
// a display that would let one be started, the window does without one:
// nothing it runs starts dbus-launch (here a stand-in on PATH that notes each
// call), so no bus daemon is left when it quits; the log says what is not
// used.
TEST(Process, WithoutASessionBusNoneIsStarted) {
  GuiHome home;
  home.write_settings();
  const fs::path bin = home.path() / "bin";
  const fs::path called = home.path() / "dbus-launch-called";
  fs::create_directories(bin);
  {
    std::ofstream stand_in(bin / "dbus-launch");
    stand_in << "#!/bin/sh\necho \"$@\" >> '" << called.string() << "'\nexit 1\n";
  }
  fs::permissions(bin / "dbus-launch", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = kOnX;
  env.push_back("DBUS_SESSION_BUS_ADDRESS");
  env.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  auto app = start_marlpdf({}, env);
  ASSERT_TRUE(window_appears(app.pid())) << app.err();
  EXPECT_TRUE(eventually([&] { return home.gui_log().find("no session bus") != std::string::npos; }))
      << home.gui_log();
  // Long enough for the colour scheme's probe and the tray to have asked.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  app.send_signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0) << app.err();
  EXPECT_FALSE(fs::exists(called)) << marl_testing::read_file_bytes(called);
}

TEST(Process, WaitForExitWaitsWithoutAWindowUntilTheRunningOneEnds) {
  GuiHome home;
  auto first = start_marlpdf({}, kOnX);
  ASSERT_TRUE(window_appears(first.pid())) << first.err();
  auto relaunched = start_marlpdf({"--wait-for-exit"}, kOnX);
  ASSERT_TRUE(eventually([&] { return waits_for_a_lock(relaunched.pid()); }));
  EXPECT_FALSE(has_window(relaunched.pid()));
  EXPECT_TRUE(relaunched.running());

  first.send_signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
  ASSERT_TRUE(window_appears(relaunched.pid())) << relaunched.err();
  relaunched.send_signal(SIGTERM);
  EXPECT_EQ(relaunched.wait(), 0);
}

// The dialog titled "MarlPdf" that a failed start of process `pid` shows:
// waits for it, then presses Return in it, as a user closes it. False when
// no such window appeared.
bool close_start_failure_dialog(pid_t pid) {
  if (!window_appears(pid)) return false;
  const auto found = xdotool(window_search(pid));
  if (!found) return false;
  const std::string dialog = found->substr(0, found->find('\n'));
  // Without a window manager nothing gives it the focus: the user's click
  // would.
  (void)xdotool({"windowfocus", "--sync", dialog});
  (void)xdotool({"key", "Return"});
  return true;
}

// A start that cannot open its window says why in one "Error: " line and
// ends with status 1; when a display is there, it first shows the reason
// in a dialog (started from the desktop's menu, nobody reads the line).
TEST(Process, FatalStartsExitWithOneErrorLine) {
  struct Row {
    const char* name;
    std::vector<std::string> env;
    bool data_folder_is_a_file = false;
    std::string message_part;
    bool dialog = false;
  };
  const Row rows[] = {
      {"no application folders",
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM"},
       false,
       "no platform config directory",
       true},
      {"a file in place of the data folder", kOnX, true, "cannot create the data folder", true},
      {"no display", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, false, "no display"},
      {"a display that cannot be opened", {"DISPLAY=:4242", "QT_QPA_PLATFORM"}, false, ""},
      {"a face the font database refuses", {"QT_QPA_PLATFORM=minimal"}, false, "Mona Sans"},
  };
  for (const auto& row : rows) {
    GuiHome home;
    const fs::path data = home.path() / "data" / "MarlPdf" / "data";
    if (row.data_folder_is_a_file) marl_testing::write_file_bytes(data, "");
    auto app = start_marlpdf({}, row.env);
    if (row.dialog)
      EXPECT_TRUE(close_start_failure_dialog(app.pid())) << row.name << ": " << app.err();
    if (!eventually([&] { return !app.running(); })) {
      ADD_FAILURE() << row.name << (row.dialog ? ": the dialog stays" : ": something waits");
      app.send_signal(SIGKILL);
    }
    EXPECT_EQ(app.wait(), 1) << row.name << ": " << app.err();
    const std::string err = app.err();
    int error_lines = 0;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Error: \"", 0) != 0) continue;
      ++error_lines;
      EXPECT_NE(line.find(row.message_part), std::string::npos) << row.name << ": " << line;
    }
    EXPECT_EQ(error_lines, 1) << row.name << ": " << err;
    if (fs::is_directory(data)) {
      EXPECT_TRUE(lock_free(data)) << row.name;
    }
  }
}

// The file names of the libraries that process `pid` has mapped.
std::set<std::string> mapped_libraries(pid_t pid) {
  std::set<std::string> names;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string file = fs::path(line.substr(slash)).filename().string();
    if (file.find(".so") != std::string::npos) names.insert(file);
  }
  return names;
}

// Process `pid` and its live children (the workers of a window).
std::vector<pid_t> with_children(pid_t pid) {
  std::vector<pid_t> pids = {pid};
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child = 0; children >> child;) pids.push_back(child);
  return pids;
}

// The mapped libraries of `pids` whose names start with one of `prefixes`.
std::vector<std::string> costly_libraries(const std::vector<pid_t>& pids) {
  static const char* const prefixes[] = {"libcurl",         "libopencv", "libqpdf",
                                         "libpolyclipping", "libgnutls", "libmarlpdf_"};
  std::vector<std::string> found;
  for (pid_t pid : pids)
    for (const auto& name : mapped_libraries(pid))
      for (const char* prefix : prefixes)
        if (name.starts_with(prefix) && name != "libmarlpdf_gui.so")
          found.push_back(std::to_string(pid) + ": " + name);
  return found;
}

// The window starts without the libraries that only downloads, text
// detection and the window-less modes' PDF writing need, nor do its idle
// workers load them; the first download opens the HTTP library beside the
// executable, and the request reaches the host.
TEST(Process, CostlyLibrariesAreLoadedOnlyByTheWorkThatNeedsThem) {
  {
    GuiHome home;
    home.write_settings([](auto& s) {
      s.check_updates = false;
      s.semantic_enabled = false;  // no model download
    });
    auto app = start_marlpdf({}, kOnX);
    ASSERT_TRUE(window_appears(app.pid())) << app.err();
    EXPECT_TRUE(eventually([&] { return with_children(app.pid()).size() > 1; }))
        << "the window starts its workers";
    EXPECT_EQ(costly_libraries(with_children(app.pid())), std::vector<std::string>{});
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.err();
  }
  GuiHome home;
  home.write_settings([](auto& s) { s.semantic_enabled = false; });
  marl_testing::UpdateHost host(home, R"({"version":"0.0.1","files":{}})");
  auto app = start_marlpdf({}, kOnX);
  ASSERT_TRUE(window_appears(app.pid())) << app.err();
  EXPECT_TRUE(eventually([&] { return !host.server.requests().empty(); })) << home.gui_log();
  EXPECT_TRUE(
      eventually([&] { return mapped_libraries(app.pid()).contains("libmarlpdf_http_get.so"); }));
  EXPECT_EQ(home.gui_log().find("update check failed"), std::string::npos) << home.gui_log();
  app.send_signal(SIGTERM);
  EXPECT_EQ(app.wait(), 0) << app.err();
}

}  // namespace
}  // namespace marlpdf::xvfb
