// The entry of libmarlpdf_http_get.so.

#include "update/http_get_library.h"

// C linkage keeps the name unmangled, matching kHttpGetLibraryEntry; the static table outlives the
// call.
extern "C" __attribute__((visibility("default"))) const marl_core::update::HttpGetLibrary*
marl_http_get_library() {
  static constexpr marl_core::update::HttpGetLibrary table{&marl_core::update::http_get};
  return &table;
}
