// The PDF requests of the worker: Extract, Render, ReadInfo, Outline, Words.

#include "worker/pdf_handlers.h"

#include <fmt/format.h>

#include "worker/extract.h"
#include "worker/pdf_document.h"
#include "worker/pdf_info.h"
#include "worker/pdf_outline.h"
#include "worker/pdf_render.h"
#include "worker/pdf_words.h"

namespace marl_core::worker {
namespace {

// Turns the 1-based page number of a request into PDFium's 0-based index. Both failures come back
// with the encrypted and transient flags false, so the reply does not invite a retry.
std::expected<std::unique_ptr<PdfPage>, response::Error> load_requested_page(const PdfDocument& doc,
                                                                            std::uint32_t page) {
  const int count = doc.page_count();
  // Page 0 needs its own test, because page - 1 would make it index -1. With 7 pages, page 7 loads
  // index 6 and page 8 is refused.
  if (page == 0 || page > static_cast<std::uint32_t>(count)) {
    return std::unexpected(response::Error{fmt::format("Page {} out of bounds", page), false, false});
  }
  auto loaded = PdfPage::load(doc, static_cast<int>(page) - 1);
  if (!loaded) {
    // The error code is fetched right after the failed load, since a later PDFium call may replace
    // it.
    return std::unexpected(response::Error{
        fmt::format("Failed to get page: {}", pdfium_error_text(doc.api().FPDF_GetLastError())), false,
        false});
  }
  return loaded;
}

}  // namespace

static WorkerResponse render_requested_page(const PdfDocument& doc, const request::Render& req);

WorkerResponse handle_extract(WorkerState& state, const request::Extract& req) {
  return handle_extract_request(state, req.path);
}

WorkerResponse handle_render(WorkerState& state, const request::Render& req) {
  // The terms are checked before the file is opened, so an oversized request costs no file access.
  if (auto too_long = request::render_terms_error(req.terms))
    return error_response(std::move(*too_long), false);
  auto doc = open_pdf_for_preview(state, req.path);
  if (!doc) return doc.error();
  // The page work runs first, as an argument, so the check on the document comes after all reading
  // for this reply.
  return unless_read_failed(*doc, render_requested_page(*doc, req));
}

static WorkerResponse render_requested_page(const PdfDocument& doc, const request::Render& req) {
  auto page = load_requested_page(doc, req.page);
  if (!page) return page.error();
  const PdfPage& p = **page;
  // For a 612 x 792 pt page at 144 dpi with a longest side of 800, the side limit wins: the result
  // is 618 x 800, not 1224 x 1584.
  const double scale = preview_scale(p.width(), p.height(), req.dpi, req.max_side_px);
  const PixelSize size = scaled_size(p.width(), p.height(), scale);
  auto rendered = render_page_rgba(doc, p, size);
  if (!rendered) {
    return error_response(fmt::format("Failed to render bitmap: {}", rendered.error()), false);
  }
  response::Rendered reply;
  reply.width = rendered->width;
  reply.height = rendered->height;
  // The placement repeats the size the page was drawn at, which keeps the boxes lined up with the
  // pixels.
  const RenderPlacement placement{0, 0, size.width, size.height, 0};
  reply.native_boxes =
      find_native_boxes(p, placement, reply.width, reply.height, req.terms, req.match_case);
  reply.page_width_pts = p.width();
  reply.page_height_pts = p.height();
  reply.rgba = std::move(rendered->rgba);
  reply.page_count = static_cast<std::uint32_t>(doc.page_count());
  return reply;
}

WorkerResponse handle_read_info(WorkerState& state, const request::ReadInfo& req) {
  auto binding = bind_pdfium(state);
  if (!binding) return error_response(fmt::format("Pdfium unavailable: {}", binding.error()), true);
  response::Info reply;
  reply.infos.reserve(req.paths.size());
  for (const auto& path : req.paths) {
    auto doc = PdfOpen::from_file(**binding, path);
    // A read failure drops the whole reply, including infos already gathered. Other open failures
    // fall through and leave an empty PdfInfo, so infos[i] still belongs to paths[i].
    if (!doc && doc.error().kind == PdfOpenError::Kind::Read)
      return read_failure_reply(doc.error().message);
    reply.infos.push_back(doc ? read_document_info(*doc) : records::PdfInfo{});
    // Checked after the info is read: a failed read would otherwise look like a document without
    // metadata.
    if (doc && doc->read_failure()) return read_failure_reply(*doc->read_failure());
  }
  return reply;
}

WorkerResponse handle_outline(WorkerState& state, const request::Outline& req) {
  auto doc = open_pdf_for_preview(state, req.path);
  if (!doc) return doc.error();
  return unless_read_failed(*doc, response::Outline{read_pdf_outline(*doc)});
}

WorkerResponse handle_words(WorkerState& state, const request::Words& req) {
  auto doc = open_pdf_for_preview(state, req.path);
  if (!doc) return doc.error();
  // The lambda gathers the early error returns and the success into one value, so each of them
  // passes through the check below.
  auto words = [&]() -> WorkerResponse {
    auto page = load_requested_page(*doc, req.page);
    if (!page) return page.error();
    auto read = extract_page_words(**page);
    if (!read) return error_response(read.error(), false);
    return response::Words{std::move(*read)};
  }();
  return unless_read_failed(*doc, std::move(words));
}

}  // namespace marl_core::worker
