#pragma once

// For tests: a mounted file system of one file, "doc.pdf", whose reads fail
// with EIO from `fail_from` on, up to `fail_to` (test_programs/
// failing_reads_fs.cpp); unmounted when dropped. Defined only where the
// program was built (MARL_FAILING_READS_FS).

#ifdef MARL_FAILING_READS_FS

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace marl_core::worker {

class FailingReadsMount {
 public:
  FailingReadsMount(const std::filesystem::path& dir, const std::filesystem::path& source,
                    std::uint64_t fail_from, std::uint64_t fail_to = UINT64_MAX)
      : mountpoint_(dir) {
    std::filesystem::create_directories(dir);
    std::vector<std::string> args = {MARL_FAILING_READS_FS, dir.string(), source.string(),
                                     std::to_string(fail_from)};
    if (fail_to != UINT64_MAX) args.push_back(std::to_string(fail_to));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    // Mounted once the file is seen; a server that could not mount ends.
    for (int i = 0; i < 1000; ++i) {
      struct stat st {};
      if (::stat(file().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mounted_ = true;
        return;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FailingReadsMount() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // the server unmounts on its way out
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::umount2(mountpoint_.c_str(), MNT_DETACH);  // in case it could not
  }
  FailingReadsMount(const FailingReadsMount&) = delete;
  FailingReadsMount& operator=(const FailingReadsMount&) = delete;
  bool mounted() const { return mounted_; }
  std::filesystem::path file() const { return mountpoint_ / "doc.pdf"; }

 private:
  std::filesystem::path mountpoint_;
  pid_t pid_ = -1;
  bool mounted_ = false;
};

}  // namespace marl_core::worker

#endif
