#pragma once

// A child process started from an argument vector with its standard input and
// output on pipes, addressed through a pidfd so that a kill never reaches a
// process that reused the pid. Linux only.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace marl_core::worker {

struct SpawnError {
  std::string message;
  int code = 0;  // errno
};

// A child is reaped as soon as it ends, by a thread of its own that waits
// for it: one that dies between requests (kill -9, the OOM killer) is no
// zombie until someone next looks at it.
class ChildProcess {
 public:
  ChildProcess() = default;
  // Takes `pid`, a child of this process that nothing else waits for.
  ChildProcess(pid_t pid, platform::UniqueFd pidfd);
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        pidfd_(std::move(other.pidfd_)),
        reaped_(std::exchange(other.reaped_, false)),
        exit_(std::move(other.exit_)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Lets the child go without killing it: it is reaped when it ends, so no
  // zombie is left behind.
  ~ChildProcess();

  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends SIGKILL through the pidfd. Harmless when the child already exited.
  bool kill();
  // Blocks until the child has exited and was reaped. Returns its wait
  // status (as waitpid reports it), or -1 when there is nothing to wait for.
  int wait();
  // Whether the child has ended and was reaped (without waiting).
  bool ended() const;

 private:
  struct Exit;
  void release_to_reaper();

  pid_t pid_ = -1;
  platform::UniqueFd pidfd_;
  bool reaped_ = false;
  // Shared with the thread that reaps the child; none when that thread could
  // not be started (wait() then reaps).
  std::shared_ptr<Exit> exit_;
};

struct SpawnedChild {
  ChildProcess process;
  platform::UniqueFd stdin_write;  // parent's end of the child's standard input
  platform::UniqueFd stdout_read;  // parent's end of the child's standard output
};

// Starts `exe` with `args` (args[0] is the program name as the child sees it)
// and the environment `env` ("NAME=value" entries); standard error is
// inherited. Every descriptor this creates is close-on-exec, so no pipe end
// leaks into another child; the child's SIGPIPE disposition is reset to the
// default.
std::expected<SpawnedChild, SpawnError> spawn_piped_child(const std::filesystem::path& exe,
                                                          const std::vector<std::string>& args,
                                                          const std::vector<std::string>& env);

// The calling process's environment with `name` set to `value` (an existing
// entry of that name is replaced).
std::vector<std::string> environment_with(const std::string& name, const std::string& value);

// The path of the running executable (the target of /proc/self/exe): where
// its folder of resources lies, and what a relaunch starts.
std::expected<std::filesystem::path, SpawnError> current_executable_path();

// What starts copies of the running program (its workers): the file this
// process runs, "/proc/self/exe", which stays that file after the one at its
// path was replaced (a package update, a new build while it runs), so every
// worker, also one started hours later, is of the parent's own build and
// speaks its protocol. A relaunch after an update wants the new build and
// takes current_executable_path instead.
std::filesystem::path running_executable();

// Ignores SIGPIPE in this process once, so writing to a pipe whose reader
// died fails with EPIPE instead of ending the process.
void ignore_sigpipe();

}  // namespace marl_core::worker
