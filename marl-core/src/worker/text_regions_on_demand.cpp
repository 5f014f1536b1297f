// The functions of text_regions.h in the executable: forwarded to
// libmarlpdf_text_regions.so, opened at the first call.

#include "platform/on_demand_library.h"
#include "worker/text_regions_library.h"

namespace marl_core::worker {
namespace {

const std::expected<const TextRegionsLibrary*, std::string>& library() {
  static const auto loaded = platform::on_demand_table<TextRegionsLibrary>(
      kTextRegionsLibraryFile, kTextRegionsLibraryEntry);
  return loaded;
}

}  // namespace

std::expected<void, std::string> load_text_regions() {
  if (!library()) return std::unexpected(library().error());
  return {};
}

// The detector opens the library before it runs (load_text_regions), so
// these find it loaded; without it there is nothing to detect with.
std::vector<TextRegion> regions_from_probability_map(std::span<const float> map,
                                                     std::uint32_t map_w, std::uint32_t map_h,
                                                     std::uint32_t image_w, std::uint32_t image_h,
                                                     const TextDetectorSettings& settings) {
  if (!library()) return {};
  return (*library())->regions_from_probability_map(map, map_w, map_h, image_w, image_h, settings);
}

std::vector<std::uint8_t> resize_rgb(ocr_rec::RgbView image, std::uint32_t width,
                                     std::uint32_t height) {
  if (!library()) return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3);
  return (*library())->resize_rgb(image, width, height);
}

}  // namespace marl_core::worker
