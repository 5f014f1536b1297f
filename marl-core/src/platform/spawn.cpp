#include "platform/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <system_error>
#include <thread>

#include "platform/unique_fd.h"

extern char** environ;

namespace marl_core::platform {
namespace {

namespace fs = std::filesystem;

SpawnError error_from(int err) { return SpawnError{std::strerror(err), err}; }

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child, between fork and exec: only async-signal-safe calls. Puts the
// standard streams in place, undoes the parent's signal settings (an ignored
// SIGPIPE would be inherited through exec) and executes; on failure reports
// errno through `report` and ends.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, int stdout_fd, int report) {
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(stdout_fd >= 0 ? stdout_fd : null_fd, 1);
    ::dup2(null_fd, 2);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  ::execve(argv[0], argv, envp);
  const int err = errno;
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

// Reads the exec report: 0 when the program was executed, else its errno.
int read_exec_report(int fd) {
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &err, sizeof err);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(sizeof err) ? err : 0;
  }
}

void wait_for(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// The posix_spawn attributes every program we start gets: an empty signal
// mask and every signal at its default (an ignored SIGPIPE would otherwise
// be inherited through exec), and a session of its own when `own_session`.
struct SpawnAttributes {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  explicit SpawnAttributes(bool own_session) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Waits up to `limit` for `pid` (our child) to end; true when it did. Only
// watches, never reaps.
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (pidfd.valid()) {
      pollfd p{pidfd.get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0;
    }
    // No pidfd (a kernel before 5.3): look now and then.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      return true;
    if (left.count() <= 0) return false;
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
  }
}

// The variables set for this process alone, with the value each had when
// the program started (none when it was not set).
std::mutex g_own_variables_mutex;
std::vector<std::pair<std::string, std::optional<std::string>>> g_own_variables;

}  // namespace

void set_for_this_process(const std::string& name, const std::string& value) {
  std::lock_guard lock(g_own_variables_mutex);
  const bool known = std::any_of(g_own_variables.begin(), g_own_variables.end(),
                                 [&](const auto& v) { return v.first == name; });
  if (!known) {
    const char* was = std::getenv(name.c_str());
    g_own_variables.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> started_environment() {
  std::lock_guard lock(g_own_variables_mutex);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const bool own = std::any_of(g_own_variables.begin(), g_own_variables.end(), [&](const auto& v) {
      return entry.size() > v.first.size() && entry.starts_with(v.first) &&
             entry[v.first.size()] == '=';
    });
    if (!own) env.emplace_back(entry);
  }
  for (const auto& [name, was] : g_own_variables)
    if (was) env.push_back(name + "=" + *was);
  return env;
}

std::optional<fs::path> find_on_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      fs::path candidate = fs::path(std::string(dir)) / std::string(name);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::expected<void, SpawnError> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(error_from(EINVAL));
  auto args = c_argv(argv);
  // Made before the fork: the child may not allocate.
  const std::vector<std::string> env = started_environment();
  auto env_ptrs = c_argv(env);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(error_from(errno));
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);

  // Two forks: the middle process ends at once, so the program is adopted by
  // init (or the session's subreaper) and never becomes our zombie.
  const pid_t middle = ::fork();
  if (middle < 0) return std::unexpected(error_from(errno));
  if (middle == 0) {
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) {
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    if (child == 0) exec_child(args.data(), env_ptrs.data(), -1, report[1]);
    ::_exit(0);
  }
  report_write.reset();
  int status = 0;
  wait_for(middle, &status);
  if (const int err = read_exec_report(report_read.get()); err != 0)
    return std::unexpected(error_from(err));
  return {};
}

std::expected<WatchedStart, SpawnError> spawn_watched(const std::vector<std::string>& argv,
                                                      std::chrono::milliseconds watch) {
  if (argv.empty()) return std::unexpected(error_from(EINVAL));
  auto args = c_argv(argv);
  // posix_spawn, not fork: see run_and_capture.
  SpawnAttributes spawn(true);
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const std::vector<std::string> env = started_environment();
  auto env_ptrs = c_argv(env);
  const int spawned =
      ::posix_spawn(&pid, args[0], &spawn.actions, &spawn.attr, args.data(), env_ptrs.data());
  if (spawned != 0) return std::unexpected(error_from(spawned));

  WatchedStart result;
  if (ends_within(pid, watch)) {
    int status = 0;
    wait_for(pid, &status);
    result.ended = true;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
  // Still running: a thread of its own reaps it whenever it ends.
  try {
    std::thread([pid] {
      int status = 0;
      wait_for(pid, &status);
    }).detach();
  } catch (const std::system_error&) {
    // No thread: it stays a zombie until we end, which costs one entry.
  }
  return result;
}

std::expected<RunResult, SpawnError> run_and_capture(const std::vector<std::string>& argv,
                                                     std::chrono::milliseconds limit) {
  if (argv.empty()) return std::unexpected(error_from(EINVAL));
  auto args = c_argv(argv);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(error_from(errno));
  UniqueFd out_read(out[0]), out_write(out[1]);
  if (out_write.get() <= 2) {
    // Only when our own standard streams are closed: the child's would
    // be put in place over it.
    out_write = UniqueFd(::fcntl(out_write.get(), F_DUPFD_CLOEXEC, 3));
    if (!out_write.valid()) return std::unexpected(error_from(errno));
  }

  // posix_spawn rather than fork: the child shares our memory until it
  // executes, so starting a program from this large, many-threaded process
  // copies no page tables and leaves none of our pages copy-on-write (a
  // fork made every thread fault on its next write to each of them).
  // The child gets /dev/null for input and errors, the pipe for output, an
  // empty signal mask and every signal at its default: an ignored SIGPIPE
  // would otherwise be inherited through exec.
  SpawnAttributes spawn(false);
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out_write.get(), 1);
  posix_spawn_file_actions_addopen(&spawn.actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, args[0], &spawn.actions, &spawn.attr, args.data(), environ);
  // posix_spawn reports the exec's own error (missing, not executable).
  if (spawned != 0) return std::unexpected(error_from(spawned));
  out_write.reset();

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // Not yet reaped, so the pid cannot have been reused.
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{out_read.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(out_read.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  wait_for(pid, &status);
  if (!killed && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace marl_core::platform
