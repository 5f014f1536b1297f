// The entry of libmarlpdf_page_objects.so.

#include "pdf_pages/page_objects_library.h"

// Hands out a static table, valid after return, through an unmangled exported name that dlsym can
// find.
extern "C" __attribute__((visibility("default"))) const marl_core::pdf_pages::PageObjectsLibrary*
marl_page_objects_library() {
  static constexpr marl_core::pdf_pages::PageObjectsLibrary table{
      &marl_core::pdf_pages::first_uses_of_page_objects};
  return &table;
}
