#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "testing/scoped_env.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"

namespace marl_core::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& p, std::string_view text, int mode) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}

TEST(FindOnPath, TakesTheFirstExecutableFileFromAbsoluteEntries) {
  marl_testing::TempDir tmp;
  write_file(tmp / "a/tool", "#!/bin/sh\n", 0644);  // not executable
  fs::create_directories(tmp / "b/tool");           // a folder
  write_file(tmp / "c/tool", "#!/bin/sh\n", 0755);
  write_file(tmp / "d/tool", "#!/bin/sh\n", 0755);
  write_file(tmp / "rel/tool", "#!/bin/sh\n", 0755);
  struct Case {
    const char* name;
    std::string path;
    std::optional<fs::path> want;
  };
  const std::string t = tmp.path().string();
  const Case cases[] = {
      {"skips non-executable and folders", t + "/a:" + t + "/b:" + t + "/c:" + t + "/d",
       tmp / "c/tool"},
      {"order decides", t + "/d:" + t + "/c", tmp / "d/tool"},
      {"empty and relative entries are skipped", ":rel:.:" + t + "/a", std::nullopt},
      {"nothing", t + "/a", std::nullopt},
  };
  marl_testing::ScopedEnv env;
  const fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set("PATH", c.path);
    EXPECT_EQ(find_on_path("tool"), c.want);
  }
  EXPECT_EQ(find_on_path("c/tool"), std::nullopt) << "names with a slash are not looked up";
  fs::current_path(old);
}

TEST(SpawnDetached, ReportsWhyAProgramCouldNotStart) {
  marl_testing::TempDir tmp;
  write_file(tmp / "garbage",
             "\x7f"
             "ELF not really",
             0755);
  write_file(tmp / "plain", "#!/bin/sh\n", 0644);
  struct Case {
    const char* name;
    fs::path program;
    int errno_value;
  };
  const Case cases[] = {
      {"missing", tmp / "missing", ENOENT},
      {"bad format", tmp / "garbage", ENOEXEC},
      {"not executable", tmp / "plain", EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = spawn_detached({c.program.string(), "x"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.errno_value);
    EXPECT_EQ(r.error().message, std::strerror(c.errno_value));
  }
}

TEST(SpawnDetached, ArgumentsArriveUntouched) {
  marl_testing::TempDir tmp;
  const fs::path stub = marl_testing::write_stub_program(tmp / "bin", "tool");
  const std::vector<std::string> args = {"a b", "'q'", "\"dq\"",  "$HOME",       "-rf",
                                         "*",   "",    "x;y&z|w", "line\nbreak", "`id`"};
  std::vector<std::string> argv{stub.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_TRUE(spawn_detached(argv));
  EXPECT_EQ(marl_testing::wait_for_recorded_argv(stub), args);
}

TEST(RunAndCapture, GivesOutputAndExitStatus) {
  marl_testing::TempDir tmp;
  struct Case {
    int exit_code;
    std::string output;
  };
  const Case cases[] = {{0, "hello\n"}, {3, ""}, {1, std::string(200000, 'z')}};
  for (const auto& c : cases) {
    const fs::path stub =
        marl_testing::write_stub_program(tmp / "bin", "tool", c.exit_code, c.output);
    auto r = run_and_capture({stub.string(), "arg one"}, 60s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->exit_code, c.exit_code);
    EXPECT_EQ(r->output, c.output);
    EXPECT_EQ(marl_testing::recorded_argv(stub), std::vector<std::string>{"arg one"});
  }
}

TEST(RunAndCapture, ProgramThatHangsIsKilledAtTheLimit) {
  marl_testing::TempDir tmp;
  write_file(tmp / "hang", "#!/bin/sh\nexec /bin/sleep 600\n", 0755);
  auto r = run_and_capture({(tmp / "hang").string()}, 100ms);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_code, -1);
}

TEST(RunAndCapture, MissingProgramFails) {
  auto r = run_and_capture({"/nonexistent/program"}, 1s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOENT);
}

}  // namespace
}  // namespace marl_core::platform
