#pragma once

#include <cstdio>
#include <string>

namespace marlpdf {

// What a window-less mode ends with when it does not succeed. An ordinary
// error becomes "Error: " and the message in double quotes with exit status
// 1; a failed check (`check_failed`) prints the bare message and ends with
// status 101; input refused before any work (`refused`) prints like an error
// and ends with status 2.
struct ModeError {
  std::string message;
  bool check_failed = false;
  bool refused = false;
};

// Writes "Error: " and the message in double quotes to standard error;
// returns the exit status 1.
inline int print_mode_error(const std::string& message) {
  std::fprintf(stderr, "Error: \"%s\"\n", message.c_str());
  return 1;
}

}  // namespace marlpdf
