// The worker's Ocr request: renders each requested page (or its regions),
// reads the lines with the OCR engine and returns them as the page's text and
// word boxes, both in the order the page reads. A page that cannot be read is
// left out; the request still succeeds with the others.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "layout/reading_order.h"
#include "ocr_rec/stage_trace.h"
#include "runtime/logging.h"
#include "worker/model_handlers.h"
#include "worker/ocr_engine.h"
#include "worker/page_ocr.h"
#include "worker/pdf_analysis.h"
#include "worker/pdf_document.h"
#include "worker/pdf_render.h"

namespace marl_core::worker {
namespace {

using Clock = std::chrono::steady_clock;

// Whole pages are rendered at most this large on their longer side.
constexpr double kMaxOcrSidePx = 2200.0;
constexpr float kMinOcrDpi = 100.0f;
constexpr float kMaxOcrDpi = 300.0f;

struct OcrCrop {
  RgbImage image;
  float left = 0, top = 0, width = 1, height = 1;  // fractions of the page
};

std::optional<OcrCrop> render_whole_page(const PdfDocument& doc, const PdfPage& page, float dpi) {
  const double w = page.width();
  const double h = page.height();
  const double scale =
      std::min(static_cast<double>(dpi) / 72.0, kMaxOcrSidePx / std::max({w, h, 1.0}));
  auto rendered = render_page_rgb(doc, page, scaled_size(w, h, scale));
  if (!rendered) return std::nullopt;
  OcrCrop crop;
  crop.image = std::move(*rendered);
  return crop;
}

ocr_rec::RgbView view_of(const RgbImage& image) {
  return {image.pixels.data(), image.width, image.height};
}

// The line's rectangle moved from the crop into page fractions.
records::NormRect to_page(const records::NormRect& r, const OcrCrop& crop) {
  const float ax = crop.left + r.x0 * crop.width, bx = crop.left + r.x1 * crop.width;
  const float ay = crop.top + r.y0 * crop.height, by = crop.top + r.y1 * crop.height;
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {unit(std::min(ax, bx)), unit(std::min(ay, by)), unit(std::max(ax, bx)),
          unit(std::max(ay, by))};
}

}  // namespace

WorkerResponse handle_ocr(WorkerState& state, const request::Ocr& req) {
  static const auto log = runtime::logger_for("marl_core::worker");
  auto engine = get_ocr_engine(state);
  if (!engine) return error_response(fmt::format("OCR unavailable: {}", engine.error()), true);
  auto binding = bind_pdfium(state);
  if (!binding)
    return error_response(fmt::format("Pdfium unavailable for OCR: {}", binding.error()), true);
  auto doc = PdfOpen::from_file(**binding, req.path);
  if (!doc) return pdf_open_error_reply(doc.error(), "OCR");
  // NaN reads as the lowest resolution.
  const float dpi = std::isnan(req.dpi) ? kMinOcrDpi : std::clamp(req.dpi, kMinOcrDpi, kMaxOcrDpi);
  const int page_count = doc->page_count();

  response::OcrDone done;
  for (const std::uint32_t page_num : req.pages) {
    if (page_num == 0 || page_num > static_cast<std::uint32_t>(std::max(page_count, 0))) continue;
    const auto page_start = Clock::now();
    auto page = PdfPage::load(*doc, static_cast<int>(page_num - 1));
    if (!page) continue;

    std::vector<OcrCrop> crops;
    ocr_rec::OcrStageTimer rendering(ocr_rec::OcrStage::Render);
    if (!req.regions.empty()) {
      for (auto& region : render_pages_step(req.regions, *page, dpi))
        crops.push_back(
            {std::move(region.image), region.left, region.top, region.width, region.height});
    } else if (auto whole = render_whole_page(*doc, *page, dpi)) {
      crops.push_back(std::move(*whole));
    }
    rendering.stop();
    if (crops.empty()) continue;

    const auto read_start = Clock::now();
    std::vector<records::OcrWordBox> words;
    bool dropped = false;
    for (const auto& crop : crops) {
      OcrEngine* current = state.ocr_engine.get<OcrEngine>();
      auto lines = ocr_page_image(*current, view_of(crop.image));
      if (!lines && current->on_gpu()) {
        log->warn("OCR on the GPU failed on page {}, using the CPU: {}", page_num, lines.error());
        if (auto path = gpu_attempts_path()) write_gpu_attempts(*path, 2);
        auto cpu = create_ocr_engine(ocr_models_dir(), OcrDevice::Cpu);
        if (!cpu) {
          lines = std::unexpected(cpu.error());
        } else {
          current = &state.ocr_engine.emplace(std::make_unique<OcrEngine>(std::move(*cpu)));
          lines = ocr_page_image(*current, view_of(crop.image));
        }
      }
      if (!lines) {
        log->warn("OCR failed on page {}: {}", page_num, lines.error());
        dropped = true;
        break;
      }
      for (auto& line : *lines)
        for (auto& word : line.words)
          words.push_back({std::move(word.text), to_page(word.rect, crop)});
    }
    if (dropped) continue;

    const auto now = Clock::now();
    log->debug("OCR breakdown: render {:.1f}ms, read {:.1f}ms, {} words page={} gpu={}",
               std::chrono::duration<double, std::milli>(read_start - page_start).count(),
               std::chrono::duration<double, std::milli>(now - read_start).count(), words.size(),
               page_num, state.ocr_engine.get<OcrEngine>()->on_gpu());
    layout::OcrReading reading = layout::ocr_reading(std::move(words));
    records::OcrPageOutput out;
    out.page_num = page_num;
    out.text = std::move(reading.text);
    out.words = std::move(reading.words);
    done.pages.push_back(std::move(out));
  }
  // A page whose bytes could not be read renders blank and reads as no
  // words: that is no reading of it.
  return unless_read_failed(*doc, std::move(done));
}

}  // namespace marl_core::worker
