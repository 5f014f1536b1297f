#pragma once

// Figure detection for the Figures request: a cheap pre-check of each
// page's objects, a small render through the layout detector, and the text
// of every kept region from the page's words (or, for a chart or image with
// almost no words on a page with a text layer, from OCR of a sharper render).

#include <cstdint>
#include <filesystem>
#include <vector>

#include "worker/pdf_document.h"
#include "worker/pdf_render.h"
#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace marl_core::worker {

// Labels whose regions are reported; every other class is dropped.
bool is_kept_figure_label(std::string_view label);

// "pp-doclayout-s.onnx" in the folder "models" of the resource folder exists
// (any kind of entry).
bool layout_model_present();

// The render size for detection (longest side 800, at most 96 pixels per
// inch) or region OCR (2200, 150 pixels per inch).
inline constexpr double kDetectMaxSide = 800.0;
inline constexpr double kDetectMaxScale = 1.3333334;
inline constexpr double kOcrMaxSide = 2200.0;
inline constexpr double kOcrMaxScale = 2.0833333;
PixelSize figure_render_size(double width_pts, double height_pts, double max_side, double max_scale);

// Whether a page may hold a figure: 40 path objects, an image covering at
// least 2 % of the page, or any form object.
bool page_may_hold_figure(const PdfPage& page);

// Answers the Figures request (see the request's reply kinds).
WorkerResponse detect_page_figures(WorkerState& state, const std::filesystem::path& path,
                                   const std::vector<records::FigurePageRequest>& pages);

}  // namespace marl_core::worker
