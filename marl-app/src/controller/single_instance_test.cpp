#include "controller/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "appdata/app_dirs.h"
#include "controller/start_failure.h"
#include "testing/other_user.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
using marl_testing::read_file_bytes;
using marl_testing::TempDir;
using marl_testing::write_file_bytes;

// Another process's hold on the lock, as far as flock can tell: a separate
// open of the same file.
bool lock_free(const fs::path& data) {
  auto other = acquire_instance_lock(data, false);
  return other && other->locked;
}

TEST(InstanceLock, IsExclusiveAndEndsWithItsHolder) {
  TempDir dir;
  write_file_bytes(dir / "instance.lock", "kept");
  {
    auto first = acquire_instance_lock(dir.path(), false);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->locked);
    auto second = acquire_instance_lock(dir.path(), false);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->locked) << "held elsewhere";
  }
  EXPECT_TRUE(lock_free(dir.path()));
  // Never truncated or deleted.
  EXPECT_EQ(read_file_bytes(dir / "instance.lock"), "kept");
}

TEST(InstanceLock, FailsWhenTheFileCannotBeOpened) {
  TempDir dir;
  write_file_bytes(dir / "data", "a file where the data folder should be");
  auto lock = acquire_instance_lock(dir / "data", false);
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().find((dir / "data" / "instance.lock").string()), std::string::npos)
      << lock.error();
}

// A child started while the lock is held (a worker, the executable started
// after an update) must not keep it once its parent let go.
TEST(InstanceLock, IsNotInheritedByChildProcesses) {
  TempDir dir;
  auto lock = acquire_instance_lock(dir.path(), false);
  ASSERT_TRUE(lock && lock->locked);
  EXPECT_NE(::fcntl(lock->file.get(), F_GETFD) & FD_CLOEXEC, 0);

  pid_t child = 0;
  char sleep_name[] = "sleep";
  char seconds[] = "60";
  char* child_argv[] = {sleep_name, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, child_argv, environ), 0);
  *lock = InstanceLock{};
  EXPECT_TRUE(lock_free(dir.path())) << "the child still holds the lock";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

void ignore_signal(int) {}

TEST(InstanceLock, WaitForExitBlocksUntilTheHolderLetsGo) {
  TempDir dir;
  auto holder = acquire_instance_lock(dir.path(), false);
  ASSERT_TRUE(holder && holder->locked);

  // Interruptions by a handler without SA_RESTART must not end the wait.
  struct sigaction action {
  }, previous{};
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, &previous);

  std::atomic<bool> released{false};
  std::atomic<bool> released_before_return{false};
  std::promise<pthread_t> waiting_thread;
  auto waiter = std::async(std::launch::async, [&] {
    waiting_thread.set_value(::pthread_self());
    auto lock = acquire_instance_lock(dir.path(), true);
    released_before_return = released.load();
    return lock;
  });
  const pthread_t thread = waiting_thread.get_future().get();
  for (int i = 0; i < 3; ++i) {
    ::pthread_kill(thread, SIGUSR1);
    std::this_thread::yield();
  }
  released = true;
  *holder = InstanceLock{};
  auto lock = waiter.get();
  ::sigaction(SIGUSR1, &previous, nullptr);

  ASSERT_TRUE(lock) << lock.error();
  EXPECT_TRUE(lock->locked);
  EXPECT_TRUE(released_before_return);
}

TEST(InstanceLock, WaitForExitWithoutAnotherInstanceLocksAtOnce) {
  TempDir dir;
  auto lock = acquire_instance_lock(dir.path(), true);
  ASSERT_TRUE(lock) << lock.error();
  EXPECT_TRUE(lock->locked);
}

TEST(SecondLaunchRequest, IsWrittenWholeAndReplacesAnUnclaimedOne) {
  TempDir dir;
  ASSERT_TRUE(write_second_launch_request(dir.path(), "first text"));
  ASSERT_TRUE(write_second_launch_request(dir.path(), "power supply"));
  EXPECT_EQ(read_file_bytes(dir / "show-window.request"), "power supply");
  ASSERT_TRUE(write_second_launch_request(dir.path(), std::nullopt));
  EXPECT_TRUE(fs::exists(dir / "show-window.request"));
  EXPECT_EQ(read_file_bytes(dir / "show-window.request"), "");
  // Only the request itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SecondLaunchRequest, FailsWhenTheDataFolderIsAFile) {
  TempDir dir;
  write_file_bytes(dir / "data", "");
  EXPECT_FALSE(write_second_launch_request(dir / "data", "text"));
}

// The fault as it was: a request that could not be written (a full data
// folder) showed "MarlPdf could not start." while the window ran well.
TEST(SecondLaunchRequest, ARequestThatCannotBeLeftSaysSoAndNeverThatMarlPdfCouldNotStart) {
  const struct {
    std::optional<std::string_view> text;
    const char* says;
  } rows[] = {
      {"package", "MarlPdf is already running, but the search could not be passed to its window: "},
      {std::nullopt,
       "MarlPdf is already running, but its window could not be asked to come forward: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.says);
    TempDir dir;
    // Nothing can be put in the request's place.
    fs::create_directories(dir / "show-window.request" / "in the way");
    const auto written = write_second_launch_request(dir.path(), row.text);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with(row.says)) << written.error();
    EXPECT_GT(written.error().size(), std::string_view(row.says).size()) << "and why";
    EXPECT_EQ(start_failure_text(written.error()), written.error());
  }
  // A start that did fail still says so.
  EXPECT_EQ(start_failure_text("no display"), "MarlPdf could not start.\n\nno display");
  // A request the window never takes is no failed start either.
  TempDir dir;
  ASSERT_TRUE(write_second_launch_request(dir.path(), "package"));
  const auto unanswered = await_request_taken(dir.path(), std::chrono::milliseconds(0));
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(start_failure_text(unanswered.error()), unanswered.error());
}

TEST(SecondLaunchRequest, IsClaimedOnceAndAlwaysConsumed) {
  struct Row {
    const char* name;
    std::optional<std::string> request;  // none: no request file
    std::optional<std::string> leftover_taken;
    std::optional<std::string> claimed;
  };
  const Row rows[] = {
      {"no request", std::nullopt, std::nullopt, std::nullopt},
      {"a text", "power supply", std::nullopt, "power supply"},
      {"an empty request", "", std::nullopt, ""},
      {"untrimmed text is handed on as written", "  a b ", std::nullopt, "  a b "},
      {"invalid UTF-8 is consumed without effect", std::string("bad \xff\xfe"), std::nullopt,
       std::nullopt},
      {"a leftover taken file is replaced", "new", "old", "new"},
      {"a leftover alone is not a request", std::nullopt, "old", std::nullopt},
  };
  for (const auto& row : rows) {
    TempDir dir;
    if (row.request) write_file_bytes(dir / "show-window.request", *row.request);
    if (row.leftover_taken) write_file_bytes(dir / "show-window.taken", *row.leftover_taken);
    EXPECT_EQ(claim_second_launch_request(dir.path()), row.claimed) << row.name;
    EXPECT_FALSE(fs::exists(dir / "show-window.request")) << row.name;
    if (row.request) {
      EXPECT_FALSE(fs::exists(dir / "show-window.taken")) << row.name;
    }
    EXPECT_EQ(claim_second_launch_request(dir.path()), std::nullopt) << row.name << ": twice";
  }
}

TEST(SecondLaunchRequest, StaleRequestIsRemoved) {
  TempDir dir;
  write_file_bytes(dir / "show-window.request", "from an earlier run");
  remove_stale_request(dir.path());
  EXPECT_FALSE(fs::exists(dir / "show-window.request"));
  remove_stale_request(dir.path());  // nothing there: no error
}

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

// Another local account that could open "instance.lock" could hold it, and
// the user's own start then ended at once with no window and no word. The
// lock is 0600 (also one an earlier run left 0644) in the 0700 data folder,
// so the other account cannot even open it.
TEST(InstanceLock, IsPrivateToTheUser) {
  marl_testing::OtherUserDir tmp;
  const marl_core::appdata::AppDirs dirs{"MarlPdf", tmp / "config" / "MarlPdf",
                                         tmp / "data" / "MarlPdf" / "data"};
  fs::create_directories(dirs.data_local);
  marl_testing::open_to_others(dirs.data_local);  // as an earlier run left it
  write_file_bytes(dirs.data_local / "instance.lock", "");
  fs::permissions(dirs.data_local / "instance.lock",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
  ASSERT_TRUE(marl_core::appdata::prepare_app_dirs(dirs));
  auto lock = acquire_instance_lock(dirs.data_local, false);
  ASSERT_TRUE(lock && lock->locked);
  EXPECT_EQ(mode_of(dirs.data_local), fs::perms::owner_all);
  EXPECT_EQ(mode_of(dirs.data_local / "instance.lock"),
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_second_launch_request(dirs.data_local, "text"));
  EXPECT_EQ(mode_of(dirs.data_local / "show-window.request"),
            fs::perms::owner_read | fs::perms::owner_write);

  if (auto why = tmp.why_not()) {
    GTEST_SKIP() << *why;
  }
  // The other account's read-only open, the first step of its flock.
  EXPECT_FALSE(marl_testing::other_user_can_open(dirs.data_local / "instance.lock"));
  EXPECT_FALSE(marl_testing::other_user_can_open(dirs.data_local / "show-window.request"));
  // What the check would have seen before: the lock 0644 in 0755 folders.
  for (fs::path p = dirs.data_local; p != tmp.path(); p = p.parent_path())
    marl_testing::open_to_others(p);
  fs::permissions(dirs.data_local / "instance.lock",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
  EXPECT_TRUE(marl_testing::other_user_can_open(dirs.data_local / "instance.lock"))
      << "the check itself works";
}

TEST(InstanceLock, RefusesALinkInPlaceOfTheLockFile) {
  TempDir dir;
  write_file_bytes(dir / "elsewhere", "");
  fs::create_symlink(dir / "elsewhere", dir / "instance.lock");
  EXPECT_FALSE(acquire_instance_lock(dir.path(), false));
}

TEST(SecondLaunchRequest, WaitEndsWhenTakenAndSaysSoWhenNot) {
  TempDir dir;
  EXPECT_TRUE(await_request_taken(dir.path(), std::chrono::milliseconds(0))) << "nothing to take";
  ASSERT_TRUE(write_second_launch_request(dir.path(), "text"));
  auto taker = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return claim_second_launch_request(dir.path());
  });
  EXPECT_TRUE(await_request_taken(dir.path(), std::chrono::seconds(30)));
  EXPECT_EQ(taker.get(), "text");

  ASSERT_TRUE(write_second_launch_request(dir.path(), "text"));
  auto waited = await_request_taken(dir.path(), std::chrono::milliseconds(200));
  ASSERT_FALSE(waited);
  EXPECT_NE(waited.error().find("MarlPdf is already running but did not answer"),
            std::string::npos)
      << waited.error();
}

// Whatever lies under the request's name, the UI thread's poll reads no more
// than a request can hold and never blocks. A FIFO left there without the
// fix blocked the window for good; a 20 MB request took seconds and gigabytes.
TEST(SecondLaunchRequest, HostileRequestsAreReadBoundedAndNeverBlock) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& request)> make;
    std::optional<std::string> claimed;
  };
  const std::string head(kMaxRequestBytes, 'a');
  const Row rows[] = {
      {"20 MB",
       [](const fs::path& r) { write_file_bytes(r, std::string(20u << 20, 'a')); },
       head},
      {"a FIFO", [](const fs::path& r) { ASSERT_EQ(::mkfifo(r.c_str(), 0600), 0); },
       std::nullopt},
      {"a link to /dev/zero", [](const fs::path& r) { fs::create_symlink("/dev/zero", r); },
       std::nullopt},
      {"a folder", [](const fs::path& r) { fs::create_directories(r); }, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path request = dir / "show-window.request";
    row.make(request);
    if (::testing::Test::HasFatalFailure()) return;
    auto claim = std::async(std::launch::async, [&] { return claim_second_launch_request(dir.path()); });
    if (claim.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Unblock a reader stuck on the FIFO so the test can end.
      const int fd = ::open((dir / "show-window.taken").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      claim.wait();
      ADD_FAILURE() << "the poll blocked";
      continue;
    }
    EXPECT_EQ(claim.get(), row.claimed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(request)));
  }
}

}  // namespace
}  // namespace marlpdf::controller
