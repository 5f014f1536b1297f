#pragma once

// A second local account, for tests of what another account can do to the
// user's files: a child process that drops to "nobody" (a real account of
// the system) and opens a path or makes a link. Needs root (the test suite
// runs as root here); callers skip without it.
//
// The second account must reach the test's folder for a check to mean
// anything. The build tree's test folder may lie where it cannot (a checkout
// in root's 0700 home), so such tests make their folder under the system's
// temporary folder (OtherUserDir) and skip, saying why, when the account
// still cannot enter it:
//
//   marl_testing::OtherUserDir tmp;
//   if (auto why = tmp.why_not()) GTEST_SKIP() << *why;
//   EXPECT_FALSE(marl_testing::other_user_can_open(dirs.config / "history.json"));

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace marl_testing {

inline constexpr uid_t kNobody = 65534;

inline bool can_act_as_other_user() { return ::geteuid() == 0; }

inline void open_to_others(const std::filesystem::path& folder) {
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
}

// Runs `act` in a child that is "nobody"; true when it returned true. The
// child does only that and exits.
inline bool as_other_user(const std::function<bool()>& act) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(act() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether "nobody" can open `path` with `flags` (read-only by default).
inline bool other_user_can_open(const std::filesystem::path& path, int flags = O_RDONLY) {
  return as_other_user([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC) >= 0; });
}

// "nobody" makes the symbolic link `link` that leads to `to`; true when it
// could.
inline bool other_user_makes_link(const std::filesystem::path& to,
                                  const std::filesystem::path& link) {
  return as_other_user([&] { return ::symlink(to.c_str(), link.c_str()) == 0; });
}

// A fresh test folder, open to others (0755), under the system's temporary
// folder, whose parents every account may enter.
class OtherUserDir : public TempDir {
 public:
  OtherUserDir() : TempDir(std::filesystem::temp_directory_path()) { open_to_others(path()); }

  // Why a test with the second account cannot run in this folder, or none.
  std::optional<std::string> why_not() const {
    if (!can_act_as_other_user()) return "no second account without root";
    if (::getpwuid(kNobody) == nullptr) return "no account \"nobody\" (uid 65534) on this system";
    if (!other_user_can_open(path(), O_RDONLY | O_DIRECTORY))
      return "the second account cannot enter " + path().string() +
             " (a folder above it is closed to others)";
    return std::nullopt;
  }
};

}  // namespace marl_testing
