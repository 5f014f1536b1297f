#pragma once

// xdotool on the test's X server, for the tests that drive the window with
// the server's own pointer and keys.

#include <chrono>
#include <string>
#include <vector>

#include "platform/spawn.h"

namespace marlpdf::xvfb {

// Runs xdotool with `args`; whether it ran and succeeded.
inline bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = marl_core::platform::run_and_capture(argv, std::chrono::seconds(60));
  return run && run->exit_code == 0;
}

}  // namespace marlpdf::xvfb
