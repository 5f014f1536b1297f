/*
 * Decides whether highlight boxes on a rendered page really cover printed text, by comparing
 * brightness. Each box is scaled from page fractions to pixels, widened to whole pixels, and its
 * mean luminance is set against that of the full page. The checks run from cheap to costly and
 * each relies on the earlier ones: the size checks make the pixel indexing valid, and the bounds
 * check does the same for the box. The first failure ends the work and its message is returned.
 */
#include "cli/preview_check.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace marlpdf::cli {
namespace {

// Float to unsigned 32-bit with saturation; NaN and negatives give 0.
std::uint32_t to_u32(float v) {
  // Written as a negation because every comparison with NaN is false; `v <= 0` would let NaN
  // through to the cast.
  if (!(v > 0)) return 0;
  // As a float this constant rounds up to 2^32, so any value below it fits. Casting a larger one
  // would be undefined.
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string norm_rect_debug(const marl_core::records::NormRect& r) {
  return fmt::format("NormRect {{ x0: {}, y0: {}, x1: {}, y1: {} }}", r.x0, r.y0, r.x1, r.y1);
}

float mean_luminance(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t left,
                     std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
  if (right < left || bottom < top) return std::numeric_limits<float>::quiet_NaN();
  double sum = 0;
  // The counters are 64 bits wide so that `<=` can end even when `bottom` is the largest 32-bit
  // value, and so that y * width does not wrap in 32 bits.
  for (std::uint64_t y = top; y <= bottom; ++y) {
    for (std::uint64_t x = left; x <= right; ++x) {
      // Four bytes per pixel, rows without padding: in a bitmap 4 wide, column 1 of row 1 starts
      // at (1 + 4) * 4 = 20. The alpha byte is not read.
      const std::size_t i = static_cast<std::size_t>((x + y * width) * 4);
      sum += 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
    }
  }
  const double count = static_cast<double>(std::uint64_t{right} - left + 1) *
                       static_cast<double>(std::uint64_t{bottom} - top + 1);
  return static_cast<float>(sum / count);
}

std::optional<std::string> check_preview_highlights(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
    std::span<const marl_core::records::NormRect> boxes) {
  // Must come first: width - 1 and height - 1 below would wrap around at zero.
  if (width == 0 || height == 0) return "Preview bitmap is empty";
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  // mean_luminance indexes without a check, so the size has to match exactly; 100x100 needs 40000
  // bytes.
  if (rgba.size() != expected)
    return fmt::format("Preview RGBA buffer does not match {}x{} ({} bytes, expected {})", width,
                       height, rgba.size(), expected);
  if (boxes.empty()) return "Expected highlight boxes for the searched term";
  const float page = mean_luminance(rgba, width, 0, 0, width - 1, height - 1);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  for (const auto& box : boxes) {
    const float x0 = box.x0 * w, y0 = box.y0 * h, x1 = box.x1 * w, y1 = box.y1 * h;
    // The start must lie strictly inside while the end may equal the size, since it is exclusive.
    // NaN in any coordinate makes a comparison false and so fails the box.
    const bool inside =
        x0 >= 0 && x0 < w && y0 >= 0 && y0 < h && x0 < x1 && x1 <= w && y0 < y1 && y1 <= h;
    if (!inside)
      return fmt::format("Highlight box {} maps outside the {}x{} bitmap or has no area",
                         norm_rect_debug(box), width, height);
    // Rounds outward, so partly covered pixels count: 10.2 to 12.5 gives left 10 and cr 13, so
    // columns 10..12.
    const std::uint32_t left = to_u32(std::floor(x0));
    const std::uint32_t top = to_u32(std::floor(y0));
    const std::uint32_t cr = to_u32(std::ceil(x1));
    const std::uint32_t cb = to_u32(std::ceil(y1));
    // Turns the exclusive end into an inclusive index: x1 = 100 in a bitmap 100 wide becomes 99.
    const std::uint32_t right = std::min(width - 1, cr == 0 ? 0 : cr - 1);
    const std::uint32_t bottom = std::min(height - 1, cb == 0 ? 0 : cb - 1);
    const float b = mean_luminance(rgba, width, left, top, right, bottom);
    // The box has to be darker than the page by more than 10 of 255 levels. Blank paper at 255 on
    // a page averaging 247 fails; solid ink at 0 passes.
    if (!(page > b + 10))
      return fmt::format(
          "Highlight box {} covers no ink: pixel rect {},{}..{},{} has luminance {:.1f} vs page "
          "{:.1f}",
          norm_rect_debug(box), left, top, right, bottom, b, page);
  }
  return std::nullopt;
}

}  // namespace marlpdf::cli
