#pragma once

// What libmarlpdf_http_get.so gives: one entry, the table of the functions
// of http_get.h. The library and the executable are built and shipped
// together, so the table needs no version of its own.

#include "update/http_get.h"

namespace marl_core::update {

inline constexpr char kHttpGetLibraryFile[] = "libmarlpdf_http_get.so";
inline constexpr char kHttpGetLibraryEntry[] = "marl_http_get_library";

struct HttpGetLibrary {
  decltype(&update::http_get) http_get;
};

}  // namespace marl_core::update
