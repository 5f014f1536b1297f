#pragma once

#include <string>

namespace marlpdf::cli {

// What a window-less mode ends with when it does not succeed. An ordinary
// error becomes "Error: " and the message in double quotes with exit status
// 1; a failed check (`check_failed`) prints the bare message and ends with
// status 101.
struct ModeError {
  std::string message;
  bool check_failed = false;
};

}  // namespace marlpdf::cli
