#pragma once

// The words of a viewer side's page with their boxes: the worker's words of
// a text page, the stored OCR words of a scanned page, or both for a text
// page whose pictures were read by OCR. Blocking: call on the controller's
// pool, never on the UI thread.

#include <memory>
#include <vector>

#include "controller/core/handle.h"

namespace marlpdf::controller::stage {

using PageWords = std::shared_ptr<const std::vector<marl_core::records::OcrWordBox>>;

// Reads the page's stored OCR words into `request` (highlight_words, and
// highlight_words_flag: true when the page's text is its own and the words
// cover only OCRed pictures), unless it holds them already or the side
// moved past request number `number`. A failed read is logged and leaves
// the request as it was.
void load_ocr_boxes(const ControllerHandle& h, ViewerPageRequest& request, int side,
                    std::uint64_t number);

// The page's words, from the side's cache when the file is unchanged; a
// fully OCRed page never asks the worker. A failed worker call is logged
// and gives an empty list, which is not cached. Non-empty words of the
// page the side still shows are kept as the side's words (for the hit
// test and the live highlight).
PageWords read_page_words(const ControllerHandle& h, int side, ViewerPageRequest request);

}  // namespace marlpdf::controller::stage
