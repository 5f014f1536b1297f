/*
 * Decides which pages need OCR and finds and renders the pictures worth reading on the others.
 * analyze_page_texts settles needs_ocr from the text left without running lines, asking
 * page_object_stats in borderline cases. find_image_regions_for_ocr relies on that flag, so it
 * belongs after it: it gathers pictures over all pages, drops repeated ones, merges neighbours and
 * keeps the large results. render_pages_step then turns such regions into crops through
 * render_region_crop. Rectangles are fractions of the page with y running downwards, while
 * PDFium's object bounds are in page coordinates.
 */
#include "worker/pdf_analysis.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "text/page_text.h"

namespace marl_core::worker {

using records::ExtractedPage;
using records::NormRect;
using records::PageRegions;
namespace {

struct Box {
  double min_x, min_y, max_x, max_y;
};

// Gives the upright box around a possibly turned picture. For a square of side 10 turned by 45
// degrees that is about 14.1 x 14.1, twice the area of the picture itself.
std::optional<Box> image_box(const pdfium::Api& api, pdfium::PageObject obj) {
  pdfium::QuadPoints q{};
  if (!api.FPDFPageObj_GetRotatedBounds(obj, &q)) return std::nullopt;
  Box b{std::min({q.x1, q.x2, q.x3, q.x4}), std::min({q.y1, q.y2, q.y3, q.y4}),
        std::max({q.x1, q.x2, q.x3, q.x4}), std::max({q.y1, q.y2, q.y3, q.y4})};
  return b;
}

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

using Key = std::tuple<long, long, long, long, unsigned, unsigned>;

struct Candidate {
  NormRect rect;
  std::uint64_t pixels = 0;
  Key key;
};

Key key_of(const ImageCandidate& c) {
  return Key{std::lround(c.rect.x0 * 200.0), std::lround(c.rect.y0 * 200.0), std::lround(c.rect.x1 * 200.0),
             std::lround(c.rect.y1 * 200.0), c.pixel_width, c.pixel_height};
}

// True when the boxes overlap or lie at most about 1% of the page apart on both axes; an edge at
// 0.30 and one at 0.305 still count as neighbours.
bool near(const NormRect& a, const NormRect& b) {
  return b.x1 >= a.x0 - 0.01f && a.x1 >= b.x0 - 0.01f && b.y1 >= a.y0 - 0.01f &&
         a.y1 >= b.y0 - 0.01f;
}

}  // namespace

bool page_object_stats(const PdfPage& page) {
  const double area = static_cast<double>(page.width()) * page.height();
  // Written as a negation so that a NaN area is turned away too.
  if (!(area > 0)) return false;
  const pdfium::Api& api = page.api();
  const int n = api.FPDFPage_CountObjects(page.handle());
  for (int i = 0; i < n; ++i) {
    pdfium::PageObject obj = api.FPDFPage_GetObject(page.handle(), i);
    if (!obj || api.FPDFPageObj_GetType(obj) != pdfium::kObjectImage) continue;
    auto box = image_box(api, obj);
    if (!box) continue;
    // Each picture is measured alone; two that cover 30% each do not add up.
    if ((box->max_x - box->min_x) * (box->max_y - box->min_y) >= 0.5 * area) return true;
  }
  return false;
}

void analyze_page_texts(const PdfDocument* doc, std::span<ExtractedPage> pages,
                        std::span<const std::optional<bool>> large_picture) {
  std::vector<std::string_view> texts;
  texts.reserve(pages.size());
  for (const auto& p : pages) texts.push_back(p.text);
  const std::vector<std::string> keys = text::detect_running_chrome(std::span<const std::string_view>(texts));
  if (keys.empty()) return;
  std::vector<bool> decided(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ExtractedPage& p = pages[i];
    if (p.needs_ocr) {
      decided[i] = true;
      continue;
    }
    const auto split = text::strip_running_chrome(p.text, keys);
    // A longer body is settled here, without the full count and without looking at pictures.
    if (!text::word_chars_at_most(split.body, 40)) {
      decided[i] = false;
      continue;
    }
    const std::size_t n = text::count_word_chars(split.body);
    if (n < 21) {
      decided[i] = true;
    } else if (n <= 40 && i < large_picture.size() && large_picture[i]) {
      decided[i] = *large_picture[i];
    } else if (n <= 40 && doc != nullptr && p.page_num >= 1) {
      auto page = PdfPage::load(*doc, static_cast<int>(p.page_num) - 1);
      // A page that cannot be loaded counts as having no large picture.
      decided[i] = page && page_object_stats(*page);
    } else {
      decided[i] = false;
    }
  }
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i].needs_ocr = decided[i];
}

std::vector<ImageCandidate> page_image_candidates(const PdfPage& page) {
  const pdfium::Api& api = page.api();
  // At least 1 each, because the box is divided by them below.
  const int W = std::max(static_cast<int>(std::lround(page.width())), 1);
  const int H = std::max(static_cast<int>(std::lround(page.height())), 1);
  std::vector<ImageCandidate> cands;
  std::vector<Key> keys;  // of cands, each taken once
  const int n = api.FPDFPage_CountObjects(page.handle());
  for (int i = 0; i < n; ++i) {
    pdfium::PageObject obj = api.FPDFPage_GetObject(page.handle(), i);
    if (!obj || api.FPDFPageObj_GetType(obj) != pdfium::kObjectImage) continue;
    unsigned int pw = 0, ph = 0;
    if (!api.FPDFImageObj_GetImagePixelSize(obj, &pw, &ph)) continue;
    // Sizes that do not fit a signed int are left out.
    if (static_cast<int>(pw) < 0 || static_cast<int>(ph) < 0) continue;
    auto box = image_box(api, obj);
    if (!box) continue;
    int ax = 0, ay = 0, bx = 0, by = 0;
    // Maps onto a grid of one pixel per point. Device y runs downwards, so the corners can swap
    // order; hence the min and max below.
    if (!api.FPDF_PageToDevice(page.handle(), 0, 0, W, H, 0, box->min_x, box->min_y, &ax, &ay) ||
        !api.FPDF_PageToDevice(page.handle(), 0, 0, W, H, 0, box->max_x, box->max_y, &bx, &by)) {
      continue;
    }
    ImageCandidate c{NormRect{clamp01(static_cast<double>(std::min(ax, bx)) / W),
                              clamp01(static_cast<double>(std::min(ay, by)) / H),
                              clamp01(static_cast<double>(std::max(ax, bx)) / W),
                              clamp01(static_cast<double>(std::max(ay, by)) / H)},
                     pw, ph};
    // Only pictures wholly inside a band go; one from 0.05 to 0.30 stays.
    if (c.rect.y1 <= 0.12f || c.rect.y0 >= 0.88f) continue;
    const Key key = key_of(c);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    cands.push_back(c);
  }
  return cands;
}

std::vector<PageRegions> find_image_regions_for_ocr(const PdfDocument& doc,
                                                    std::span<const ExtractedPage> pages,
                                                    const KnownImageCandidates* known) {
  // Filled over all pages before any picture is judged, since the third occurrence may come on the
  // last page.
  std::map<Key, unsigned> repeats;
  std::vector<std::pair<std::uint32_t, std::vector<Candidate>>> found;
  for (const ExtractedPage& p : pages) {
    if (p.needs_ocr || p.page_num == 0) continue;
    std::vector<ImageCandidate> images;
    // Without `known` the empty iterator only gives the expression its type; the test below never
    // compares it.
    auto it = known ? known->find(p.page_num) : KnownImageCandidates::const_iterator{};
    if (known && it != known->end()) {
      images = it->second;
    } else {
      auto page = PdfPage::load(doc, static_cast<int>(p.page_num) - 1);
      if (!page) continue;
      images = page_image_candidates(*page);
    }
    std::vector<Candidate> cands;
    for (const ImageCandidate& img : images) {
      const Key key = key_of(img);
      ++repeats[key];
      // Widened before multiplying: 70000 x 70000 would overflow 32 bits.
      cands.push_back(Candidate{img.rect, static_cast<std::uint64_t>(img.pixel_width) * img.pixel_height, key});
    }
    if (!cands.empty()) found.emplace_back(p.page_num, std::move(cands));
  }

  std::vector<PageRegions> out;
  for (auto& [page_num, all] : found) {
    std::vector<Candidate> c;
    for (auto& cand : all) {
      if (repeats[cand.key] <= 2) c.push_back(cand);
    }
    bool merged = true;
    // Starts over after each merge because the grown box may now reach others. With x ranges
    // 0.1-0.3, 0.5-0.7 and 0.3-0.5 at one height, the first takes the third and only then touches
    // the second. Each merge shortens the list, so the loop ends.
    while (merged) {
      merged = false;
      for (std::size_t a = 0; a < c.size() && !merged; ++a) {
        for (std::size_t b = a + 1; b < c.size(); ++b) {
          if (!near(c[a].rect, c[b].rect)) continue;
          NormRect& ra = c[a].rect;
          const NormRect& rb = c[b].rect;
          ra = NormRect{clamp01(std::min(ra.x0, rb.x0)), clamp01(std::min(ra.y0, rb.y0)),
                        clamp01(std::max(ra.x1, rb.x1)), clamp01(std::max(ra.y1, rb.y1))};
          c[a].pixels += c[b].pixels;
          // The last entry fills the gap. As b is greater than a, the merged entry at a stays in
          // place.
          c[b] = c.back();
          c.pop_back();
          merged = true;
          break;
        }
      }
    }
    PageRegions pr{page_num, {}};
    for (const Candidate& cand : c) {
      // The area is that of the merged box, gaps included, while the pixels are the sum over its
      // pictures.
      const double area = static_cast<double>(cand.rect.x1 - cand.rect.x0) * (cand.rect.y1 - cand.rect.y0);
      if (area >= 0.1 && cand.pixels > 44999) pr.rects.push_back(cand.rect);
    }
    if (!pr.rects.empty()) out.push_back(std::move(pr));
  }
  return out;
}

// A full 612 x 792 page gives 1600 / 792 * 72, about 145 dpi; a region 306 points long would need
// 376 and is held at 300. The floor of 1 point keeps an empty region from dividing by zero.
double region_dpi(double page_w, double page_h, const NormRect& r, double min_dpi) {
  const double longer = std::max({(static_cast<double>(r.x1) - r.x0) * page_w,
                                  (static_cast<double>(r.y1) - r.y0) * page_h, 1.0});
  return std::clamp(1600.0 / longer * 72.0, min_dpi, 300.0);
}

std::optional<RegionCrop> render_region_crop(const PdfPage& page, const NormRect& r, double min_dpi) {
  const double pw = page.width();
  const double ph = page.height();
  // Capped at 300 because std::clamp needs its lower bound not to exceed the upper one.
  const double scale = region_dpi(pw, ph, r, std::min(min_dpi, 300.0)) / 72.0;
  const PixelSize full = scaled_size(pw, ph, scale);
  const int W = full.width;
  const int H = full.height;
  // Edges round outwards to whole pixels of the full page, so no part of the region is cut off: at
  // W = 1000, 0.1234..0.5678 becomes 123..568.
  const int left = static_cast<int>(std::clamp(std::floor(r.x0 * static_cast<double>(W)), 0.0, static_cast<double>(W)));
  const int top = static_cast<int>(std::clamp(std::floor(r.y0 * static_cast<double>(H)), 0.0, static_cast<double>(H)));
  const int right = static_cast<int>(std::min(std::ceil(r.x1 * static_cast<double>(W)), static_cast<double>(W)));
  const int bottom = static_cast<int>(std::min(std::ceil(r.y1 * static_cast<double>(H)), static_cast<double>(H)));
  if (right - left < 8 || bottom - top < 8) return std::nullopt;
  const pdfium::Api& api = page.api();
  auto bitmap = PdfBitmap::create(api, right - left, bottom - top, pdfium::kBitmapBgra);
  if (!bitmap) return std::nullopt;
  // Has to come before rendering, which paints only what the page contains.
  api.FPDFBitmap_FillRect(bitmap->handle(), 0, 0, right - left, bottom - top, 0xFFFFFFFFul);
  // Draws the page at full size but shifted by the crop's corner, so just the region lands in the
  // bitmap. The reversed byte order must agree with rgba_order below, or red and blue swap.
  api.FPDF_RenderPageBitmap(bitmap->handle(), page.handle(), -left, -top, W, H, 0,
                            pdfium::kRenderAnnot | pdfium::kRenderReverseByteOrder);
  auto rgb = bitmap_to_rgb(*bitmap, /*rgba_order=*/true);
  if (!rgb) return std::nullopt;
  RegionCrop crop;
  crop.image = std::move(*rgb);
  // Taken from the rounded pixel edges and not from `r`, so that positions found in the crop map
  // back exactly.
  crop.left = static_cast<float>(static_cast<double>(left) / W);
  crop.top = static_cast<float>(static_cast<double>(top) / H);
  crop.width = static_cast<float>(static_cast<double>(right - left) / W);
  crop.height = static_cast<float>(static_cast<double>(bottom - top) / H);
  return crop;
}

// The result can be shorter than `regions`, so a crop is placed by its own left, top, width and
// height and not by its index.
std::vector<RegionCrop> render_pages_step(std::span<const NormRect> regions, const PdfPage& page,
                                          double min_dpi) {
  std::vector<RegionCrop> out;
  for (const NormRect& r : regions) {
    if (auto crop = render_region_crop(page, r, min_dpi)) out.push_back(std::move(*crop));
  }
  return out;
}

}  // namespace marl_core::worker
