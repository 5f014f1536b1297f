#pragma once

// Rendering pages into bitmaps: sizes, RGBA and RGB pixels, and the places of
// search terms on a rendered page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "worker/pdf_document.h"

namespace marl_core::worker {

// 8-bit RGB pixels, rows top to bottom, no padding.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3
};

// The RGB image of a rendered bitmap, whatever its format and row stride.
// `rgba_order`: the bitmap was rendered with reversed byte order, so its
// 4-byte pixels hold R, G, B, A rather than B, G, R, A. Nothing for a
// zero-sized or unreadable bitmap.
std::optional<RgbImage> bitmap_to_rgb(const PdfBitmap& bitmap, bool rgba_order);

// Pixel size of a rendering at `scale` pixels per point: each side rounded
// half away from zero, at least 1, saturating at the largest 32-bit value.
struct PixelSize {
  int width = 1;
  int height = 1;
};
PixelSize scaled_size(double width_pts, double height_pts, double scale);

// The scale of a preview: min(dpi / 72, max(max_side_px, 1) / longer side in
// points (at least 1)).
double preview_scale(double width_pts, double height_pts, double dpi, double max_side_px);

// Where a bitmap was rendered from a page: PDFium's device rectangle.
struct RenderPlacement {
  int start_x = 0;
  int start_y = 0;
  int size_x = 0;
  int size_y = 0;
  int rotate = 0;
};

struct PixelRect {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The pixel rectangle spanning the corners (left, bottom) and (right, top)
// of a page-space rectangle, smaller values first; nothing when a corner
// cannot be mapped.
std::optional<PixelRect> union_quad_bounds(const PdfPage& page, const RenderPlacement& placement,
                                           double left, double bottom, double right, double top);

// A rendered page for the viewer.
struct RenderedPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Renders the page at exactly `size` pixels on white, annotations and form
// fields drawn, into R, G, B, A bytes. Fails with a description of the
// failure (the caller adds its own prefix).
std::expected<RenderedPage, std::string> render_page_rgba(const PdfDocument& doc,
                                                          const PdfPage& page, PixelSize size);

// The same drawing as render_page_rgba, read once into R, G, B bytes (what
// OCR and the layout model take).
std::expected<RgbImage, std::string> render_page_rgb(const PdfDocument& doc, const PdfPage& page,
                                                     PixelSize size);

// The boxes of `terms` found on the page, as fractions of a bitmap of
// `width` x `height` rendered from it at `placement`: each term trimmed and
// searched (matching case when asked), one box per distinct pixel rectangle,
// boxes far too tall for the characters they hold or larger than a quarter of
// the image dropped. Empty when the page has no text layer.
std::vector<records::NormRect> find_native_boxes(const PdfPage& page,
                                                 const RenderPlacement& placement,
                                                 std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::string>& terms,
                                                 bool match_case);

}  // namespace marl_core::worker
