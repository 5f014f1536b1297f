#pragma once

// A program run by a test as a real child process, usually build/marlpdf:
// started with the test's own environment (changed as asked), its standard
// output and error kept in files, waited for or ended by the test. A child
// still running when the object goes away is killed and reaped.
//
//   auto second = marl_testing::AppProcess::start({marl_testing::marlpdf_path(), "-q", "x"});
//   EXPECT_EQ(second.wait(), 0);

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace marl_testing {

// build/marlpdf as a string, for argument vectors.
std::string marlpdf_path();

class AppProcess {
 public:
  // Starts argv[0] (an absolute path) with the rest as arguments. The
  // environment is this process's, then each entry of `env_changes`:
  // "NAME=VALUE" sets a variable, a bare "NAME" removes it. Standard input
  // is /dev/null. Throws std::runtime_error when it cannot be started.
  static AppProcess start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env_changes = {});

  AppProcess(AppProcess&&) noexcept;
  AppProcess& operator=(AppProcess&&) = delete;
  ~AppProcess();

  pid_t pid() const { return pid_; }
  // Waits for the end; the exit status, or 128 + the signal that ended it.
  int wait();
  // True while the child has not ended (reaps it when it has).
  bool running();
  void send_signal(int signal) const;

  std::string out() const;
  std::string err() const;

 private:
  AppProcess() = default;
  std::unique_ptr<TempDir> files_;
  pid_t pid_ = -1;
  int status_ = -1;  // set once reaped
};

}  // namespace marl_testing
