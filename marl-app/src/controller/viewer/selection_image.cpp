/*
 * Turns a page-fraction rectangle into a cut-out image and puts it on the clipboard. The copy runs
 * on a spawned task: the worker renders the whole page, the result is checked, and the rectangle
 * is mapped to pixels of the bitmap that came back. A second hop to the window then writes the
 * clipboard and shows the toast.
 */
#include "controller/viewer/selection_image.h"

#include <algorithm>
#include <cmath>

#include "clipboard/clipboard.h"
#include "controller/core/toasts.h"
#include "ui/api/app_window_api.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller::stage {

namespace {

// floor or ceil, saturated to 0.. (NaN gives 0).
std::int64_t pixel(double value) {
  // The negated test also catches NaN, and the cap keeps the cast within range.
  if (!(value > 0)) return 0;
  return static_cast<std::int64_t>(std::min(value, 4294967295.0));
}

}  // namespace

QRect selection_pixels(int width, int height, const marl_core::records::NormRect& rect) {
  // Needs size >= 1. Capping the start at size - 1 leaves room for one pixel: on 100 pixels, 0.25
  // to 0.25 gives 25 and 25, so the end becomes 26.
  const auto span = [](double start, double end, std::int64_t size) {
    const std::int64_t first = std::min(size - 1, pixel(std::floor(start * size)));
    std::int64_t last = pixel(std::ceil(end * size));
    last = last <= first ? first + 1 : std::min(last, size);
    return std::pair{first, last};
  };
  const auto [c0, c1] = span(rect.x0, rect.x1, width);
  const auto [r0, r1] = span(rect.y0, rect.y1, height);
  return QRect(static_cast<int>(c0), static_cast<int>(r0), static_cast<int>(c1 - c0),
               static_cast<int>(r1 - r0));
}

float selection_image_dpi(const marl_core::records::NormRect& rect, float page_width_pts,
                          float page_height_pts) {
  const double w = (rect.x1 - rect.x0) * static_cast<double>(page_width_pts);
  const double h = (rect.y1 - rect.y0) * static_cast<double>(page_height_pts);
  // fmax ignores a single NaN, so the result is NaN only when both sides are.
  const double longer = std::fmax(w, h);
  if (std::isnan(longer)) return 300;
  // 216000 is 3000 px times 72 points per inch: 1200 points give 180 dpi, and up to 720 points the
  // 300 cap holds.
  return static_cast<float>(std::min(300.0, 216000.0 / std::max(longer, 1.0)));
}

std::expected<QImage, std::string> render_selection_image(const ControllerHandle& h,
                                                          const ViewerPageRequest& request,
                                                          const marl_core::records::NormRect& rect,
                                                          float dpi) {
  auto reply = marl_core::worker::request_page_render(
      *h.workers, request.path, static_cast<std::uint32_t>(request.page), dpi, 5120, {}, false);
  if (!reply) return std::unexpected(reply.error().message);
  if (auto* error = std::get_if<marl_core::worker::response::Error>(&*reply))
    return std::unexpected(error->message);
  auto* rendered = std::get_if<marl_core::worker::response::Rendered>(&*reply);
  if (!rendered) return std::unexpected(std::string("unexpected worker response"));
  const std::uint64_t w = rendered->width, hgt = rendered->height;
  // QImage below wraps the buffer without copying, so a short one would be read past its end.
  if (w == 0 || hgt == 0 || rendered->rgba.size() < w * hgt * 4)
    return std::unexpected(std::string("empty page"));
  const QImage page(rendered->rgba.data(), static_cast<int>(w), static_cast<int>(hgt),
                    static_cast<qsizetype>(w * 4), QImage::Format_RGBA8888);
  // copy() detaches from the worker's buffer, which ends with this call.
  return page.copy(selection_pixels(static_cast<int>(w), static_cast<int>(hgt), rect));
}

void copy_selection_image(const ControllerHandle& h, ViewerPageRequest request,
                          marl_core::records::NormRect rect, float dpi) {
  // Captured by value, as the task can outlive this call.
  h.runtime->spawn([h, request = std::move(request), rect, dpi] {
    auto image = render_selection_image(h, request, rect, dpi);
    if (!image) {
      post_toast(h, "Could not copy the image: " + image.error());
      return;
    }
    post_to_window(h.window, [h, image = std::move(*image)](ui::AppWindowApi& window) {
      if (!window_on_ui_thread(h)) return;
      auto written = clipboard::set_clipboard_image(image);
      window.show_toast(
          written ? QStringLiteral("Copied image")
                  : QString::fromStdString("Could not copy the image: " + written.error()));
    });
  });
}

}  // namespace marlpdf::controller::stage
