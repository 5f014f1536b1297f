// A window started with no session bus does without one; the address that
// keeps its libraries from starting a bus stays in the process, and the
// programs it starts for the user get the environment it was started with.

#include "controller/core/gui_application.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/spawn.h"
#include "testing/temp_dir.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SessionBus, TheNoBusAddressIsNotPassedToTheProgramsStartedForTheUser) {
  marl_testing::TempDir tmp;
  fs::create_directory(tmp / "run");
  const fs::path watched = tmp / "watched.txt";
  const fs::path detached = tmp / "detached.txt";
  const auto shows_the_address = [](const fs::path& out) {
    return std::vector<std::string>{
        "/bin/sh", "-c", "printf %s \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > '" + out.string() + "'"};
  };
  // In a child of its own: the process's environment changes for good.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
    if (do_without_a_missing_session_bus()) ::_exit(2);
    const char* own = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (own == nullptr || std::string(own).empty()) ::_exit(3);
    auto ran = marl_core::platform::spawn_watched(shows_the_address(watched), 10s);
    if (!ran || !ran->ended) ::_exit(4);
    if (!marl_core::platform::spawn_detached(shows_the_address(detached))) ::_exit(5);
    for (const std::string& e : marl_core::platform::started_environment())
      if (e.starts_with("DBUS_SESSION_BUS_ADDRESS=")) ::_exit(6);  // the workers' environment
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The detached program is not waited for: its answer comes when it comes.
  for (int i = 0; i < 1000 && (!fs::exists(detached) || fs::is_empty(detached)); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(marl_testing::read_file_bytes(watched), "unset");
  EXPECT_EQ(marl_testing::read_file_bytes(detached), "unset");
}

}  // namespace
}  // namespace marlpdf::controller
