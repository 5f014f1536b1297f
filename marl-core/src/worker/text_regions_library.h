#pragma once

// What libmarlpdf_text_regions.so gives: one entry, the table of the
// functions of text_regions.h. The library and the executable are built and
// shipped together, so the table needs no version of its own.

#include "worker/text_regions.h"

namespace marl_core::worker {

inline constexpr char kTextRegionsLibraryFile[] = "libmarlpdf_text_regions.so";
inline constexpr char kTextRegionsLibraryEntry[] = "marl_text_regions_library";

struct TextRegionsLibrary {
  decltype(&worker::regions_from_probability_map) regions_from_probability_map;
  decltype(&worker::resize_rgb) resize_rgb;
};

}  // namespace marl_core::worker
