// What the window-less modes print for a worker outcome they did not expect.

#include "cli/reply_debug.h"

#include <gtest/gtest.h>

#include "cli/common.h"

namespace marlpdf::cli {
namespace {

namespace worker = marl_core::worker;
namespace response = marl_core::worker::response;

// Each row pairs an outcome with the exact text outcome_debug must give, so a renamed, reordered
// or reformatted field fails its row.
TEST(OutcomeDebug, ShowsTheReplysKindAndFieldsOrTheRequestsError) {
  response::Rendered rendered;
  rendered.width = 2;
  rendered.height = 1;
  rendered.page_width_pts = 612;
  // 792.5 has an exact binary form, so the expected text needs no rounding digits, while the whole
  // number 612 prints without a decimal point.
  rendered.page_height_pts = 792.5f;
  // Eight bytes are 2 x 1 pixels of four bytes each; only that length may show up in the text.
  rendered.rgba.resize(8);
  rendered.page_count = 3;
  response::Extracted extracted;
  extracted.page_count = 1;
  // One entry checks the singular "[1 item]"; the two OCR pages below and the empty lists check
  // the plural.
  extracted.pages.resize(1);
  extracted.info.author = "A \"B\"";
  extracted.info.created_secs = 86400;
  const struct {
    const char* name;
    // Holds a reply or a call error. The error prints as its quoted message alone, with no kind
    // name.
    worker::WorkerResult<worker::WorkerResponse> outcome;
    std::string expected;
  } rows[] = {
      {"an error reply",
       worker::WorkerResponse{response::Error{"model \"det\" failed\nto load", false, true}},
       R"(Error { message: "model \"det\" failed\nto load", encrypted: false, transient: true })"},
      {"a render where an OCR was asked", worker::WorkerResponse{rendered},
       "Rendered { width: 2, height: 1, page_width_pts: 612, page_height_pts: 792.5, rgba: [8 "
       "bytes], native_boxes: [0 items], page_count: 3 }"},
      {"OCR pages", worker::WorkerResponse{response::OcrDone{{{}, {}}}},
       "OcrDone { pages: [2 items] }"},
      {"an extraction", worker::WorkerResponse{extracted},
       R"(Extracted { page_count: 1, pages: [1 item], encrypted: false, info: PdfInfo { author: "A \"B\"", created_secs: 86400, title: none }, outline: [0 items], ocr_regions: [0 items], content_sha256: "" })"},
      {"embeddings", worker::WorkerResponse{response::Embedded{{{1.0f}}}},
       "Embedded { vectors: [1 item] }"},
      {"a missed deadline",
       std::unexpected(worker::WorkerCallError{"worker did not answer within 45 s"}),
       R"("worker did not answer within 45 s")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(outcome_debug(row.outcome), row.expected);
  }
}

}  // namespace
}  // namespace marlpdf::cli
