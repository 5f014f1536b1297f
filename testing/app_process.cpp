/*
 * Starts a program with its output going to files in a temporary folder and tracks it until it is
 * reaped. pid_ and status_ carry the state: a status of -1 means not reaped yet, and wait() and
 * running() both store the final status when they reap. Later calls answer from that stored value,
 * because a child can be reaped only once.
 */
#include "testing/app_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace marl_testing {
namespace {

// Exit code 3 stays 3; an end by SIGKILL (9) becomes 137.
int status_code(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// The map keeps one value per name, so the last change to a name wins. Entries split at the first
// '=': "A=b=c" sets A to "b=c", and "A=" sets it to an empty text.
std::vector<std::string> changed_environment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& change : changes) {
    const auto eq = change.find('=');
    if (eq == std::string::npos) {
      vars.erase(change);
    } else {
      vars[change.substr(0, eq)] = change.substr(eq + 1);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

std::string marlpdf_path() { return std::string(MARL_BINARY_DIR) + "/marlpdf"; }

AppProcess AppProcess::start(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env_changes) {
  AppProcess p;
  p.files_ = std::make_unique<TempDir>();
  std::vector<std::string> args = argv;
  std::vector<std::string> env = changed_environment(env_changes);
  std::vector<char*> cargv, cenv;
  // The pointers refer into args and env, so neither vector may change before the spawn.
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  const auto out = *p.files_ / "stdout";
  const auto err = *p.files_ / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int started =
      ::posix_spawn(&p.pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (started != 0)
    throw std::runtime_error("cannot start " + argv.front() + ": " + std::strerror(started));
  return p;
}

AppProcess::AppProcess(AppProcess&& other) noexcept
    : files_(std::move(other.files_)), pid_(other.pid_), status_(other.status_) {
  // Keeps the moved-from object's destructor from killing the child that now belongs to this one.
  other.pid_ = -1;
}

AppProcess::~AppProcess() {
  // running() reaps a child that has already ended, so the kill goes only to one not yet reaped.
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int AppProcess::wait() {
  if (pid_ <= 0 || status_ >= 0) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
    // A signal handled by the test interrupts waitpid; only that case is retried.
    if (errno != EINTR) return status_;
  }
  status_ = status_code(raw);
  return status_;
}

bool AppProcess::running() {
  if (pid_ <= 0 || status_ >= 0) return false;
  int raw = 0;
  const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
  if (done == pid_) status_ = status_code(raw);
  return done == 0;
}

void AppProcess::send_signal(int signal) const {
  // Once the child is reaped, the system may give its pid to another process, so nothing is sent
  // then.
  if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

std::string AppProcess::out() const { return read_file_bytes(*files_ / "stdout"); }
std::string AppProcess::err() const { return read_file_bytes(*files_ / "stderr"); }

}  // namespace marl_testing
