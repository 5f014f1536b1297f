#pragma once

// A second local account, for tests of who may read the user's files: a
// child process that drops to "nobody" and tries to open a path. Needs root
// (the test suite runs as root here); callers skip without it. The folder of
// the test must be reachable by others for the check to mean anything
// (open_to_others makes a test folder 0755).
//
//   if (!marl_testing::can_act_as_other_user()) GTEST_SKIP() << "needs root";
//   EXPECT_FALSE(marl_testing::other_user_can_open(dirs.config / "history.json"));

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace marl_testing {

inline constexpr uid_t kNobody = 65534;

inline bool can_act_as_other_user() { return ::geteuid() == 0; }

inline void open_to_others(const std::filesystem::path& folder) {
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
}

// Whether "nobody" can open `path` with `flags` (read-only by default). The
// child only opens and exits; nothing else runs in it.
inline bool other_user_can_open(const std::filesystem::path& path, int flags = O_RDONLY) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace marl_testing
