#pragma once

// The desktop application lives in libmarlpdf_gui.so beside the executable,
// so that the executable itself links no Qt and a `marlpdf --worker` process
// never maps a Qt library (PDFium brings its own FreeType). Only the GUI mode
// loads the library.

#include <filesystem>
#include <string_view>

namespace marlpdf {

// The library's file name and the entry it exports:
//   extern "C" int marlpdf_gui_main(int argc, char** argv);
// which runs the desktop application over the whole command line and returns
// the exit status, having written any "Error: " line itself.
inline constexpr std::string_view kGuiLibraryName = "libmarlpdf_gui.so";
inline constexpr const char* kGuiEntryName = "marlpdf_gui_main";
using GuiEntry = int (*)(int argc, char** argv);

// The library's path beside `executable`.
std::filesystem::path gui_library_path(const std::filesystem::path& executable);

// Loads the library beside the running executable and runs its entry;
// returns the exit status. A library that cannot be loaded ends with 1 and an
// "Error: " line.
int run_gui_library(int argc, char** argv);

}  // namespace marlpdf
