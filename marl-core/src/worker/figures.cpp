/*
 * Answers a figures request by passing the listed pages through steps that cost more as they go:
 * object pre-check, small render, layout detector, then OCR of single regions. The detector is
 * kept in the WorkerState, so later requests reuse it. Region corners are turned into fractions of
 * the page, which lets one rectangle both pick words and cut the larger OCR render. A page that
 * fails to load or render is left out of the reply and a detector error ends the request, while
 * failed region OCR is only logged and the text found so far stays.
 */
#include "worker/figures.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "layout/reading_order.h"
#include "layout/word_text.h"
#include "runtime/logging.h"
#include "runtime/resource_dir.h"
#include "text/page_text.h"
#include "text/utf8.h"
#include "worker/figures_layout.h"
#include "worker/model_handlers.h"
#include "worker/ocr_engine.h"
#include "worker/page_ocr.h"
#include "worker/pdf_words.h"

namespace marl_core::worker {

using records::FigureBox;
using records::FigurePageRequest;
using records::NormRect;
using records::OcrWordBox;
using records::PageFigures;
namespace {

constexpr double kImageShare = 0.02;
constexpr int kPathObjectsForFigure = 40;
constexpr std::size_t kMaxWordsForRegionOcr = 2;
constexpr std::size_t kMaxRegionChars = 1500;

// PDFium's page object types.
constexpr int kObjPath = 2;
constexpr int kObjImage = 3;
constexpr int kObjForm = 5;

std::filesystem::path layout_model_path() {
  return runtime::find_resource_dir() / "models" / kLayoutModelFile;
}

// hardware_concurrency may return 0 when the count is unknown, which becomes one thread here. A
// machine with 16 cores gets 4, one with 2 gets 2.
int layout_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n == 0 ? 1U : n, 1U, 4U));
}

std::optional<RgbImage> render_rgb(const PdfDocument& doc, const PdfPage& page, PixelSize size) {
  auto rendered = render_page_rgb(doc, page, size);
  if (!rendered) return std::nullopt;
  return std::move(*rendered);
}

// Counts the steps from blank to non-blank, so runs of blanks and blanks at either end add
// nothing: " a  b" gives 2. Only the space and bytes 9 to 13 separate words; the bytes of a longer
// UTF-8 character count as part of a word.
std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool blank = text[i] == ' ' || (text[i] >= 9 && text[i] <= 13);
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

// Casting a double outside the target range is undefined, so the ends are caught first: -3.5 gives
// 0 and 5e9 gives 4294967295. The negated test also sends NaN to 0.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(v);
}

// Rounds outwards so that partly covered pixels are kept, and takes at least one pixel of a
// non-empty image. With a width of 100, x from 0.255 to 0.301 gives columns 25 to 30. The corners
// of the rectangle must already be in order.
RgbImage crop(const RgbImage& image, const NormRect& r) {
  const std::uint32_t w = image.width, h = image.height;
  const std::uint32_t wm = w == 0 ? 0 : w - 1, hm = h == 0 ? 0 : h - 1;
  const std::uint32_t x0 = std::min(saturate_u32(std::floor(r.x0 * w)), wm);
  const std::uint32_t y0 = std::min(saturate_u32(std::floor(r.y0 * h)), hm);
  // The upper bound is never below x0 + 1, since std::clamp is undefined when its bounds cross.
  // For an image of width 0 this yields x1 = 1, and the min below brings the width back to 0.
  const std::uint32_t x1 = std::clamp(saturate_u32(std::ceil(r.x1 * w)), x0 + 1, std::max(w, x0 + 1));
  const std::uint32_t y1 = std::clamp(saturate_u32(std::ceil(r.y1 * h)), y0 + 1, std::max(h, y0 + 1));
  RgbImage out;
  out.width = std::min(x1, w) - x0;
  out.height = std::min(y1, h) - y0;
  out.pixels.reserve(std::size_t{out.width} * out.height * 3);
  for (std::uint32_t y = y0; y < y0 + out.height; ++y) {
    const auto* row = image.pixels.data() + (std::size_t{y} * w + x0) * 3;
    out.pixels.insert(out.pixels.end(), row, row + std::size_t{out.width} * 3);
  }
  return out;
}

}  // namespace

bool is_kept_figure_label(std::string_view label) {
  for (std::string_view kept :
       {"image", "chart", "table", "formula", "algorithm", "chart_title", "table_title", "figure_title"}) {
    if (label == kept) return true;
  }
  return false;
}

// Looks at the entry itself without following a link. detect_page_figures is stricter when it has
// to load the model.
bool layout_model_present() {
  std::error_code ec;
  (void)std::filesystem::symlink_status(layout_model_path(), ec);
  return !ec;
}

// The smaller of two scales wins. A page of 612 x 792 points under the detection limits gets 800 /
// 792 = 1.01, about 618 x 800 pixels, while one of 300 x 400 would get 2 and is held to 1.3333334.
// Starting the longest side at 1 avoids a division by zero, and NaN sides are passed over.
PixelSize figure_render_size(double width_pts, double height_pts, double max_side, double max_scale) {
  double longest = 1.0;
  for (double side : {width_pts, height_pts}) {
    if (!std::isnan(side)) longest = std::max(longest, side);
  }
  const double s = std::min(max_side / longest, max_scale);
  return scaled_size(width_pts, height_pts, s);
}

// Walks the top-level objects and stops at the first proof. Forms are not opened, so their mere
// presence counts. Images are measured one by one, not summed: on a page of 612 x 792 points the
// threshold is about 9694 square points, which an image of 100 x 100 passes.
bool page_may_hold_figure(const PdfPage& page) {
  const auto& api = page.api();
  const double area = static_cast<double>(page.width()) * static_cast<double>(page.height());
  const double threshold = area * kImageShare;
  int paths = 0;
  const int count = api.FPDFPage_CountObjects(page.handle());
  for (int i = 0; i < count; ++i) {
    auto obj = api.FPDFPage_GetObject(page.handle(), i);
    if (obj == nullptr) continue;
    switch (api.FPDFPageObj_GetType(obj)) {
      case kObjPath:
        if (++paths >= kPathObjectsForFigure) return true;
        break;
      case kObjImage: {
        // With no page area the threshold would be 0 and any measured image would reach it.
        if (!(area > 0)) break;
        pdfium::QuadPoints q{};
        if (!api.FPDFPageObj_GetRotatedBounds(obj, &q)) break;
        // The four corners may belong to a turned image, so the area used is that of the upright
        // box around them.
        const double x0 = std::min({q.x1, q.x2, q.x3, q.x4}), x1 = std::max({q.x1, q.x2, q.x3, q.x4});
        const double y0 = std::min({q.y1, q.y2, q.y3, q.y4}), y1 = std::max({q.y1, q.y2, q.y3, q.y4});
        if ((x1 - x0) * (y1 - y0) >= threshold) return true;
        break;
      }
      case kObjForm:
        return true;
      default:
        break;
    }
  }
  return false;
}

WorkerResponse detect_page_figures(WorkerState& state, const std::filesystem::path& path,
                                   const std::vector<FigurePageRequest>& pages) {
  if (!layout_model_present()) return error_response("layout model missing", true);
  auto* detector = state.layout_detector.get<LayoutDetector>();
  if (detector == nullptr) {
    const auto model = layout_model_path();
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(model, ec);
    // A directory or a symbolic link passes the presence check above but is answered as missing
    // here.
    if (ec || std::filesystem::is_directory(st) || std::filesystem::is_symlink(st)) {
      return error_response("layout model missing", true);
    }
    auto loaded = LayoutDetector::load(model, layout_threads());
    if (!loaded) return error_response("Failed to load layout detector: " + loaded.error(), true);
    detector = &state.layout_detector.emplace(std::make_unique<LayoutDetector>(std::move(*loaded)));
  }
  auto binding = bind_pdfium(state);
  if (!binding) return error_response("Pdfium unavailable: " + binding.error(), true);
  auto doc = PdfOpen::from_file(**binding, path);
  if (!doc) return pdf_open_error_reply(doc.error(), "figures");
  const int page_count = doc->page_count();
  auto log = runtime::logger_for("marl_core::worker");

  response::Figures reply;
  for (const auto& req : pages) {
    // Page numbers start at 1, and 0 must go before the subtraction below. The max keeps a
    // negative page count from becoming a huge unsigned limit.
    if (req.page_num == 0 || req.page_num > static_cast<std::uint32_t>(std::max(page_count, 0))) continue;
    auto page = PdfPage::load(*doc, static_cast<int>(req.page_num) - 1);
    if (!page) continue;
    // A request with context_multiline skips the pre-check and always goes on to the render. The
    // empty entry reports a page as looked at, unlike a page that could not be loaded, which has
    // no entry.
    if (!req.context_multiline && !page_may_hold_figure(*page)) {
      reply.pages.push_back(PageFigures{req.page_num, {}});
      continue;
    }
    const double w = page->width(), h = page->height();
    auto image = render_rgb(*doc, *page, figure_render_size(w, h, kDetectMaxSide, kDetectMaxScale));
    if (!image) continue;
    auto regions = detector->detect(*image);
    if (!regions) return error_response("layout failed: " + regions.error(), true);

    std::vector<OcrWordBox> words;
    // Words from the request are added to the page's own; if extraction fails they are the only
    // ones.
    if (auto native = extract_page_words(*page)) words = std::move(*native);
    words.insert(words.end(), req.words.begin(), req.words.end());

    // Made when a region first needs it, then shared by the other regions of the page.
    std::optional<RgbImage> ocr_render;
    PageFigures entry{req.page_num, {}};
    for (const auto& region : *regions) {
      if (!is_kept_figure_label(region.label) || region.outline.empty()) continue;
      if (image->width == 0 || image->height == 0) continue;
      // Starting from infinities lets the first real coordinate win. If all x values are NaN the
      // infinities stay, and unit turns them into 0.
      float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
      float x1 = -std::numeric_limits<float>::infinity(), y1 = x1;
      for (const auto& [px, py] : region.outline) {
        if (!std::isnan(px)) {
          x0 = std::min(x0, px);
          x1 = std::max(x1, px);
        }
        if (!std::isnan(py)) {
          y0 = std::min(y0, py);
          y1 = std::max(y1, py);
        }
      }
      auto unit = [](float v, double size) {
        return std::isfinite(v) ? std::clamp(static_cast<float>(v / size), 0.0F, 1.0F) : 0.0F;
      };
      NormRect rect{unit(x0, image->width), unit(y0, image->height), unit(x1, image->width),
                    unit(y1, image->height)};
      // An infinite right or bottom edge has become 0 above, which can leave it before the left or
      // top one.
      if (rect.x0 > rect.x1) std::swap(rect.x0, rect.x1);
      if (rect.y0 > rect.y1) std::swap(rect.y0, rect.y1);

      std::string text = layout::region_text_lines(words, layout::words_in_rect(words, rect));
      if ((region.label == "chart" || region.label == "image") && count_words(text) <= kMaxWordsForRegionOcr &&
          req.native_text) {
        if (!ocr_render) ocr_render = render_rgb(*doc, *page, figure_render_size(w, h, kOcrMaxSide, kOcrMaxScale));
        if (ocr_render) {
          auto engine = get_ocr_engine(state);
          if (!engine) {
            log->debug("crop OCR init failed on page {}: {}", req.page_num, engine.error());
          } else {
            // The rectangle holds fractions, so it fits this render too: x = 0.5 is column 309 in
            // a detection render 618 wide and column 637 in an OCR render 1275 wide.
            const RgbImage part = crop(*ocr_render, rect);
            auto lines = ocr_page_image(**engine, ocr_rec::RgbView{part.pixels.data(), part.width, part.height});
            if (!lines) {
              log->debug("crop OCR failed on page {}: {}", req.page_num, lines.error());
            } else {
              std::vector<OcrWordBox> read;
              for (auto& line : *lines)
                for (auto& word : line.words) read.push_back(std::move(word));
              std::string joined = layout::ocr_reading(std::move(read)).text;
              // An empty reading must not wipe out the one or two words already found.
              if (!joined.empty()) text = std::move(joined);
            }
          }
        }
      }
      entry.boxes.push_back(FigureBox{region.label, rect, region.score,
                                      std::string(text::first_chars_at_word(text, kMaxRegionChars))});
    }
    reply.pages.push_back(std::move(entry));
  }
  return unless_read_failed(*doc, std::move(reply));
}

WorkerResponse handle_figures(WorkerState& state, const request::Figures& req) {
  return detect_page_figures(state, req.path, req.pages);
}

}  // namespace marl_core::worker
