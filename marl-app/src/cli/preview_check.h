#pragma once

// The self-check's test of a page preview: the bitmap has the promised
// size, there is at least one highlight box, and every box lies inside the
// bitmap and covers dark ink on a light page.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "records/records.h"

namespace marlpdf::cli {

// Mean of 0.299 R + 0.587 G + 0.114 B over the inclusive pixel rectangle of
// an RGBA bitmap `width` pixels wide; NaN for an empty rectangle. The caller
// keeps the rectangle inside the bitmap.
float mean_luminance(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t left,
                     std::uint32_t top, std::uint32_t right, std::uint32_t bottom);

// None when every test holds, else the message of the first that failed.
std::optional<std::string> check_preview_highlights(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
    std::span<const marl_core::records::NormRect> boxes);

// "NormRect { x0: 0.1, y0: 0.2, x1: 0.3, y1: 0.4 }"
std::string norm_rect_debug(const marl_core::records::NormRect& r);

}  // namespace marlpdf::cli
