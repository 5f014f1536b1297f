#pragma once

// A selection cut out of its page, rendered by the interactive worker: for
// the image copy and for floating clips.

#include <QImage>
#include <QRect>
#include <expected>
#include <string>

#include "controller/core/handle.h"

namespace marlpdf::controller::stage {

// The pixels of `rect` (page fractions) on a `width` x `height` bitmap:
// left and top edges rounded down, right and bottom up, at least one pixel
// each way, inside the bitmap (NaN and negative edges count as 0).
QRect selection_pixels(int width, int height, const marl_core::records::NormRect& rect);

// The dpi of an image copy: its longer side about 3000 px, at most 300 dpi.
float selection_image_dpi(const marl_core::records::NormRect& rect, float page_width_pts,
                          float page_height_pts);

// Renders the request's page at `dpi` (within 5120 px) and cuts out `rect`;
// the error text of a failed render, "empty page" for an empty bitmap.
// Blocking: the controller's pool.
std::expected<QImage, std::string> render_selection_image(const ControllerHandle& h,
                                                          const ViewerPageRequest& request,
                                                          const marl_core::records::NormRect& rect,
                                                          float dpi);

// Renders and puts the cut-out on the clipboard from the UI thread:
// "Copied image", or "Could not copy the image: {}". Any thread; spawns.
void copy_selection_image(const ControllerHandle& h, ViewerPageRequest request,
                          marl_core::records::NormRect rect, float dpi);

}  // namespace marlpdf::controller::stage
