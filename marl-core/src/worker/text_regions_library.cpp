// The entry of libmarlpdf_text_regions.so.

#include "worker/text_regions_library.h"

// Exports the table of image functions under an unmangled name, so it can be looked up by string.
extern "C" __attribute__((visibility("default"))) const marl_core::worker::TextRegionsLibrary*
marl_text_regions_library() {
  static constexpr marl_core::worker::TextRegionsLibrary table{
      &marl_core::worker::regions_from_probability_map, &marl_core::worker::resize_rgb};
  return &table;
}
