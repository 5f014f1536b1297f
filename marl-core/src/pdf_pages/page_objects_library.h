#pragma once

// What libmarlpdf_page_objects.so gives: one entry, the table of the
// functions of page_objects.h. The library and the executable are built and
// shipped together, so the table needs no version of its own.

#include "pdf_pages/page_objects.h"

namespace marl_core::pdf_pages {

inline constexpr char kPageObjectsLibraryFile[] = "libmarlpdf_page_objects.so";
inline constexpr char kPageObjectsLibraryEntry[] = "marl_page_objects_library";

struct PageObjectsLibrary {
  decltype(&pdf_pages::first_uses_of_page_objects) first_uses_of_page_objects;
};

}  // namespace marl_core::pdf_pages
