/*
 * Starts real programs, mostly small stubs written into a temporary folder, and checks what each
 * spawn function reports about them. Stubs record the arguments they receive, so the tests compare
 * what arrived and not only what was sent. Tests of spawn_detached and spawn_watched wait for that
 * record, because those calls can return before the program has done its work; run_and_capture
 * returns after the program was reaped, so its record is read directly. Some tests change state of
 * the whole process, such as the working folder or a signal's handling, and put it back before
 * they end.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "testing/scoped_env.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"

namespace marl_core::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& p, std::string_view text, int mode) {
  fs::create_directories(p.parent_path());
  // The stream is closed before the file is used, as Linux refuses to execute a file still open
  // for writing. The chmod that follows sets the exact mode, whatever the umask.
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), mode);
}

TEST(FindOnPath, TakesTheFirstExecutableFileFromAbsoluteEntries) {
  marl_testing::TempDir tmp;
  write_file(tmp / "a/tool", "#!/bin/sh\n", 0644);  // not executable
  fs::create_directories(tmp / "b/tool");           // a folder
  write_file(tmp / "c/tool", "#!/bin/sh\n", 0755);
  write_file(tmp / "d/tool", "#!/bin/sh\n", 0755);
  // Executable, and reachable through the relative entry "rel" once the working folder is tmp, so
  // that row would find it if relative entries counted.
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
  // The file c/tool does exist below the working folder, so the empty result comes from the slash
  // check and not from a failed lookup.
  EXPECT_EQ(find_on_path("c/tool"), std::nullopt) << "names with a slash are not looked up";
  fs::current_path(old);
}

TEST(SpawnDetached, ReportsWhyAProgramCouldNotStart) {
  marl_testing::TempDir tmp;
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the E of
  // ELF would become part of the escape.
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
  // These are execve's own errors. The child writes errno into the report pipe and spawn_detached
  // reads it back; there is no fallback to a shell for the bad format.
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
  // Each of these would be split, expanded, dropped or run if a shell saw it unquoted, or could be
  // taken for an option, as "-rf".
  const std::vector<std::string> args = {"a b", "'q'", "\"dq\"",  "$HOME",       "-rf",
                                         "*",   "",    "x;y&z|w", "line\nbreak", "`id`"};
  std::vector<std::string> argv{stub.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_TRUE(spawn_detached(argv));
  // spawn_detached returns once the program is executed, which may be before the stub has recorded
  // anything.
  EXPECT_EQ(marl_testing::wait_for_recorded_argv(stub), args);
}

// A program that hands its work on (xdg-open) and ends tells how that went;
// one still running when the watch ends is left to run, and is reaped when it
// ends, never a zombie of ours.
TEST(SpawnWatched, TellsHowTheProgramEndedOrThatItStillRuns) {
  marl_testing::TempDir tmp;
  const fs::path release = tmp / "release";
  struct Case {
    const char* name;
    int exit_code;
    bool hangs;
  };
  const Case cases[] = {
      {"ends well", 0, false},
      {"ends with an error", 3, false},
      {"still runs when the watch ends", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stub =
        c.hangs ? marl_testing::write_waiting_stub_program(tmp / "bin", "opener", release)
                : marl_testing::write_stub_program(tmp / "bin", "opener", c.exit_code);
    // The 300ms watch has to run out in full, while the 60s one returns as soon as the stub ends
    // and is only an upper bound.
    auto r = spawn_watched({stub.string(), "/some/file.pdf"}, c.hangs ? 300ms : 60s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->ended, !c.hangs);
    if (!c.hangs) {
      EXPECT_EQ(r->exit_code, c.exit_code);
    }
    EXPECT_EQ(marl_testing::wait_for_recorded_argv(stub), std::vector<std::string>{"/some/file.pdf"});
  }
  // Let the one still running end: it leaves no child behind.
  std::ofstream(release) << "";
  const auto until = std::chrono::steady_clock::now() + 20s;
  siginfo_t info{};
  // waitid returns 0 as long as some child exists, running or ended, and fails with ECHILD when
  // none is left. WNOWAIT leaves the reaping to the thread spawn_watched started. P_ALL counts
  // children from other tests in this process too.
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(errno, ECHILD) << "a child of ours is left";
}

TEST(SpawnWatched, MissingProgramFails) {
  auto r = spawn_watched({"/nonexistent/program"}, 1s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOENT);
}

TEST(RunAndCapture, GivesOutputAndExitStatus) {
  marl_testing::TempDir tmp;
  struct Case {
    int exit_code;
    std::string output;
  };
  // 200000 characters exceed the usual 65536-byte pipe buffer, so the stub can finish only if its
  // output is drained while it runs. At 4096 bytes a read that takes at least 49 reads.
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

// Starting a program leaves the caller's memory as it was. A fork marked
// every page of this process copy-on-write, so each thread faulted on its
// next write to each page: at the window's start that was thousands of
// faults while the window's components were being read.
TEST(RunAndCapture, LeavesTheCallersPagesWritable) {
  marl_testing::TempDir tmp;
  const fs::path stub = marl_testing::write_stub_program(tmp / "bin", "tool", 0, "ok\n");
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = 8192;
  void* mem = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  // Small pages, so that every page written counts.
  ::madvise(mem, pages * page, MADV_NOHUGEPAGE);
  // volatile keeps the compiler from dropping writes whose values are never read.
  auto* bytes = static_cast<volatile char*>(mem);
  const auto write_every_page = [&](char value) {
    for (std::size_t i = 0; i < pages; ++i) bytes[i * page] = value;
  };
  // RUSAGE_THREAD counts the calling thread alone, so faults in other threads do not disturb the
  // result.
  const auto faults = [] {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
  };
  // The first write brings each page into memory; without it the later count would include those
  // first-touch faults.
  write_every_page(1);

  auto r = run_and_capture({stub.string()}, 60s);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->output, "ok\n");
  const long before = faults();
  write_every_page(2);
  const long faulted = faults() - before;
  // The bound is 8192 / 16 = 512 faults, which leaves room for unrelated ones but stays far below
  // one for each page.
  EXPECT_LT(faulted, static_cast<long>(pages / 16)) << faulted << " of " << pages << " pages faulted";
  ::munmap(mem, pages * page);
}

// What the caller ignores or blocks is not handed on: an ignored SIGPIPE
// would be inherited through exec.
TEST(RunAndCapture, ProgramStartsWithEverySignalAtItsDefault) {
  const auto grep = find_on_path("grep");
  ASSERT_TRUE(grep.has_value());
  struct sigaction ignore {}, old_pipe {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

  // /proc/self is resolved by grep itself, so the lines describe the started program and not this
  // test. The scan below relies on SigBlk coming before SigIgn.
  auto r = run_and_capture({grep->string(), "-E", "^Sig(Blk|Ign):", "/proc/self/status"}, 60s);

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_code, 0);
  unsigned long long blocked_bits = ~0ULL, ignored_bits = ~0ULL;
  ASSERT_EQ(std::sscanf(r->output.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked_bits,
                        &ignored_bits),
            2)
      << r->output;
  EXPECT_EQ(blocked_bits, 0u);
  // Bit n-1 stands for signal n. The C library's own two signals (32 and 33)
  // are left to it: every program it starts sets them up again.
  EXPECT_EQ(ignored_bits & 0x7fffffffULL, 0u) << r->output;
}

TEST(RunAndCapture, ProgramThatHangsIsKilledAtTheLimit) {
  marl_testing::TempDir tmp;
  // exec makes sleep take over the shell's pid, so the SIGKILL reaches it; otherwise only the
  // shell would die and sleep would run on.
  write_file(tmp / "hang", "#!/bin/sh\nexec /bin/sleep 600\n", 0755);
  auto r = run_and_capture({(tmp / "hang").string()}, 100ms);
  ASSERT_TRUE(r);
  // A killed program leaves exit_code at its initial -1.
  EXPECT_EQ(r->exit_code, -1);
}

TEST(RunAndCapture, MissingProgramFails) {
  auto r = run_and_capture({"/nonexistent/program"}, 1s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOENT);
}

}  // namespace
}  // namespace marl_core::platform
