// The entry of libmarlpdf_gui.so that the executable's GUI mode looks up
// (gui_library.h).

#include <string>
#include <vector>

#include "controller/run_gui.h"
#include "controller/start_failure.h"
#include "mode_error.h"

extern "C" __attribute__((visibility("default"))) int marlpdf_gui_main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  auto result = marlpdf::controller::run_gui(args);
  if (!result) {
    const int status = marlpdf::print_mode_error(result.error());
    marlpdf::controller::show_start_failure(result.error());
    return status;
  }
  return 0;
}
