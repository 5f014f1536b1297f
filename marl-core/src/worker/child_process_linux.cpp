#include "worker/child_process.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/spawn.h"

extern char** environ;

namespace marl_core::worker {
namespace {

using platform::UniqueFd;

int sys_pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int sys_pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

SpawnError os_error(const char* what, int err) {
  return SpawnError{fmt::format("{}: {} (os error {})", what, std::strerror(err), err), err};
}

// Moves a descriptor to 3 or above: posix_spawn's dup2 onto 0 or 1 would be a
// no-op for a descriptor that already is 0 or 1 and leave it close-on-exec.
int above_stdio(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  errno = err;
  return moved;
}

struct SpawnAttrs {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

struct ChildProcess::Exit {
  std::mutex mutex;
  std::condition_variable cv;
  bool reaped = false;
  int status = 0;
};

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {
  if (pid_ <= 0) return;
  auto exit = std::make_shared<Exit>();
  try {
    std::thread([pid, exit] {
      // Waits for the end without reaping first, then reaps under the lock
      // that kill() takes: a pid that kill() may still signal is never one
      // the system has handed to another process.
      siginfo_t info{};
      while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
             errno == EINTR) {
      }
      std::lock_guard lock(exit->mutex);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      exit->status = status;
      exit->reaped = true;
      exit->cv.notify_all();
    }).detach();
    exit_ = std::move(exit);
  } catch (const std::system_error&) {
    // No thread to wait with: wait() reaps, or the destructor's fallback.
  }
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release_to_reaper();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    reaped_ = std::exchange(other.reaped_, false);
    exit_ = std::move(other.exit_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release_to_reaper(); }

bool ChildProcess::ended() const {
  if (pid_ <= 0) return false;
  if (reaped_) return true;
  if (!exit_) return false;
  std::lock_guard lock(exit_->mutex);
  return exit_->reaped;
}

void ChildProcess::release_to_reaper() {
  if (exit_) {
    // Its own thread reaps the child when it ends.
    exit_.reset();
  } else if (pid_ > 0 && !reaped_) {
    // The child ends by itself once its input closes; wait for it off-thread.
    const pid_t pid = pid_;
    const int fd = pidfd_.release();
    try {
      std::thread([pid, fd] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (fd >= 0) ::close(fd);
      }).detach();
    } catch (const std::system_error&) {
      // No thread to wait with: the child stays a zombie until we exit,
      // which is better than blocking here on a child that may be busy.
      if (fd >= 0) ::close(fd);
    }
  }
  pid_ = -1;
  pidfd_.reset();
  reaped_ = false;
}

std::expected<std::filesystem::path, SpawnError> current_executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(SpawnError{fmt::format("cannot find the running executable: {}", ec.message()), ec.value()});
  return p;
}

std::filesystem::path running_executable() { return "/proc/self/exe"; }

bool ChildProcess::kill() {
  if (pid_ <= 0 || reaped_) return false;
  std::unique_lock<std::mutex> lock;
  if (exit_) {
    lock = std::unique_lock(exit_->mutex);
    if (exit_->reaped) return false;
  }
  if (pidfd_.valid()) return sys_pidfd_send_signal(pidfd_.get(), SIGKILL) == 0;
  return ::kill(pid_, SIGKILL) == 0;  // not reaped yet, so the pid is still ours
}

int ChildProcess::wait() {
  if (pid_ <= 0 || reaped_) return -1;
  if (exit_) {
    std::unique_lock lock(exit_->mutex);
    exit_->cv.wait(lock, [&] { return exit_->reaped; });
    reaped_ = true;
    pidfd_.reset();
    return exit_->status;
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  pidfd_.reset();
  return r < 0 ? -1 : status;
}

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::vector<std::string> environment_with(const std::string& name, const std::string& value) {
  std::vector<std::string> env;
  const std::string prefix = name + "=";
  for (std::string& e : platform::started_environment()) {
    if (e.starts_with(prefix)) continue;
    env.push_back(std::move(e));
  }
  env.push_back(prefix + value);
  return env;
}

std::expected<SpawnedChild, SpawnError> spawn_piped_child(const std::filesystem::path& exe,
                                                          const std::vector<std::string>& args,
                                                          const std::vector<std::string>& env) {
  int in_pipe[2];
  int out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error("cannot create pipe", errno));
  UniqueFd in_read(above_stdio(in_pipe[0]));
  UniqueFd in_write(above_stdio(in_pipe[1]));
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error("cannot create pipe", errno));
  UniqueFd out_read(above_stdio(out_pipe[0]));
  UniqueFd out_write(above_stdio(out_pipe[1]));
  if (!in_read.valid() || !in_write.valid() || !out_read.valid() || !out_write.valid())
    return std::unexpected(os_error("cannot create pipe", errno));
  // A page image of several MiB crosses the reply pipe; a 1 MiB pipe (the
  // usual unprivileged limit) takes it in a few turns of the two processes
  // instead of one turn per 64 KiB. Best effort: the default size works.
  (void)::fcntl(out_read.get(), F_SETPIPE_SZ, 1 << 20);

  SpawnAttrs sa;
  posix_spawn_file_actions_adddup2(&sa.actions, in_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&sa.actions, out_write.get(), STDOUT_FILENO);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&sa.attr, &no_mask);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(os_error("cannot start worker process", rc));

  UniqueFd pidfd(sys_pidfd_open(pid));  // fd is close-on-exec by default
  SpawnedChild out{ChildProcess(pid, std::move(pidfd)), std::move(in_write), std::move(out_read)};
  return out;
}

}  // namespace marl_core::worker
