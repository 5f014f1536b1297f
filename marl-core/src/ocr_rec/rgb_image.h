#pragma once

// 8-bit RGB images as the OCR code passes them around: row-major, three bytes
// per pixel (R, G, B), no padding between rows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marl_core::ocr_rec {

// A borrowed image; `pixels` holds at least width * height * 3 bytes.
struct RgbView {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  RgbImage() = default;
  RgbImage(std::uint32_t w, std::uint32_t h)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}

  RgbView view() const { return {pixels.data(), width, height}; }
};

}  // namespace marl_core::ocr_rec
