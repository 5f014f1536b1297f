#pragma once

// Document-level page analysis for extraction: which pages must go through
// OCR once the running headers and footers are known, whether a picture
// covers a page, which pictures inside text pages hold text worth reading,
// and rendering those picture regions as crops for OCR.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "records/records.h"
#include "worker/pdf_document.h"
#include "worker/pdf_render.h"

namespace marl_core::worker {

// True when one image object of the page covers at least half of its area.
bool page_object_stats(const PdfPage& page);

// Second look at needs_ocr once the document's running lines are known: a
// page whose body (without them) has fewer than 21 word characters needs
// OCR; one with at most 40 does when a picture covers half of it (tested
// only when `doc` is given). Pages already needing OCR keep it; a document
// without running lines is left as it is. `large_picture`, when it has an
// entry for a page (same order as `pages`), is that page's picture test
// already made while it was read; the page is then not loaded again.
void analyze_page_texts(const PdfDocument* doc, std::span<records::ExtractedPage> pages,
                        std::span<const std::optional<bool>> large_picture = {});

// One picture of a page as the region search sees it: its box as fractions
// of the page (quantised to whole points) and its stored pixel size.
struct ImageCandidate {
  records::NormRect rect;
  unsigned int pixel_width = 0;
  unsigned int pixel_height = 0;
  friend bool operator==(const ImageCandidate&, const ImageCandidate&) = default;
};

// The pictures of a loaded page outside the top and bottom 12% bands, each
// place and size once, in object order.
std::vector<ImageCandidate> page_image_candidates(const PdfPage& page);

// Candidates already gathered while the pages were loaded for another
// reason, by 1-based page number; saves loading them again.
using KnownImageCandidates = std::map<std::uint32_t, std::vector<ImageCandidate>>;

// The pictures inside pages that keep their own text and are large enough to
// hold text: merged neighbours of at least 10% of the page and 45000 pixels,
// leaving out pictures in the top and bottom 12% bands and pictures repeated
// at the same place on three or more pages (logos, backgrounds). Pages found
// in `known` are not loaded again.
std::vector<records::PageRegions> find_image_regions_for_ocr(
    const PdfDocument& doc, std::span<const records::ExtractedPage> pages,
    const KnownImageCandidates* known = nullptr);

// One region rendered for OCR, and where it sits on the page (fractions of
// the page: left, top, width, height).
struct RegionCrop {
  RgbImage image;
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

// The resolution at which a region of the page is read: its longer side aimed
// at 1600 pixels, within min_dpi..300.
double region_dpi(double page_w_pts, double page_h_pts, const records::NormRect& region,
                  double min_dpi);

// Renders one region of a loaded page (annotations drawn, white background);
// nothing when the crop would be under 8 pixels on a side or cannot be
// rendered. `min_dpi` must not exceed 300.
std::optional<RegionCrop> render_region_crop(const PdfPage& page, const records::NormRect& region,
                                             double min_dpi);

// render_region_crop over the regions in order, leaving out those that yield
// nothing.
std::vector<RegionCrop> render_pages_step(std::span<const records::NormRect> regions,
                                          const PdfPage& page, double min_dpi);

}  // namespace marl_core::worker
