#include "appdata/instance_lock.h"
#include "appdata/trusted_path.h"
#include "paths/path_key.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;

std::string system_text(const fs::path& path, int err) {
  return fmt::format("{}: {}", paths::path_in_message(path), std::strerror(err));
}

// An open of this user's own folder, or of a regular file of this user, as
// fstat sees it.
bool owned_by_user(int fd, bool folder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return false;
  return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// A blocking exclusive lock; a signal handler's interruption is not an answer.
bool lock_waiting(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::expected<InstanceLock, std::string> acquire_instance_lock(const fs::path& folder,
                                                               bool wait_for_exit) {
  const fs::path path = folder / kInstanceLockName;
  InstanceLock lock;
  // A lock left to root (a run with sudo) says whose it is and what to do.
  const auto denied = [&](int err) {
    std::string text = system_text(path, err);
    if (auto theirs = file_of_another_account(path)) text += "; " + theirs->message;
    return std::unexpected(std::move(text));
  };
  lock.file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.file.valid()) {
    const int err = errno;
    if (err == EACCES || err == EPERM) return denied(err);
    return std::unexpected(system_text(path, err));
  }
  struct stat st {};
  if (::fstat(lock.file.get(), &st) != 0) return std::unexpected(system_text(path, errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return denied(EACCES);
  // A lock file of an earlier run may be open to others.
  if ((st.st_mode & 077) != 0 && ::fchmod(lock.file.get(), 0600) != 0)
    return std::unexpected(system_text(path, errno));
  if (!wait_for_exit) {
    if (::flock(lock.file.get(), LOCK_EX | LOCK_NB) == 0) {
      lock.locked = true;
    } else if (errno != EWOULDBLOCK) {
      return std::unexpected(system_text(path, errno));
    }
    return lock;
  }
  // A relaunch after an update waits here, however long the old instance
  // takes to end.
  if (!lock_waiting(lock.file.get())) return std::unexpected(system_text(path, errno));
  lock.locked = true;
  return lock;
}

bool instance_lock_held(const fs::path& folder) {
  const fs::path path = folder / kInstanceLockName;
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid()) return false;
  // A shared lock is refused exactly while an instance holds the exclusive
  // one; granted, it ends with the descriptor at once.
  return ::flock(file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void wait_for_runtime_folder_lock_of_earlier_builds() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run == nullptr || run[0] != '/') return;
  const fs::path folder = fs::path(run) / "MarlPdf";
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid() || !owned_by_user(dir.get(), true)) return;
  UniqueFd file(::openat(dir.get(), std::string(kInstanceLockName).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid() || !owned_by_user(file.get(), false)) return;
  (void)lock_waiting(file.get());
}

}  // namespace marl_core::appdata
