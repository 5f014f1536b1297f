/*
 * Takes a page request from cache lookup to visible frame. A pool task stamps the file and looks
 * for a matching cache entry, or else sends a worker request while holding a shared turn lock; it
 * then loads stored OCR boxes, converts the image and posts the frame to the window, with the
 * outline as a second post. The side's request number ties these steps together: it is tested
 * before the worker call and again when a frame or failure reaches the window, so late results
 * fall away. Side state and the render cache sit in ViewerState, reached through h.viewer->with.
 * The remaining functions work out resolutions, cache eviction, outline positions and OCR word
 * marks.
 */
#include "controller/viewer/viewer_render.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "cards/sections.h"
#include "controller/core/toasts.h"
#include "controller/search/result_cards.h"
#include "controller/viewer/file_stamp.h"
#include "controller/viewer/page_words.h"
#include "controller/viewer/preview_highlights.h"
#include "layout/reading_order.h"
#include "layout/word_text.h"
#include "mem/process_memory.h"
#include "runtime/logging.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller {

namespace records = marl_core::records;
namespace response = marl_core::worker::response;

namespace {

constexpr char kLogTarget[] = "marlpdf::controller::stage";

ViewerSideState& side_state(ViewerState& v, int side) {
  return v.sides[SideRequests::side_index(side)];
}

// The answer can turn stale as soon as it is given, so it is asked again after each wait or change
// of thread instead of being kept.
bool is_current(const ControllerHandle& h, int side, std::uint64_t number) {
  return h.side_requests->current(side) == number;
}

// The worker's buffer wrapped without a copy: the image frees it.
QImage image_of(std::vector<std::uint8_t> rgba, int width, int height) {
  // The vector moves to the heap so that its address holds still while the image points into it.
  // The cleanup function deletes it once the last QImage sharing the buffer is gone.
  auto* owned = new std::vector<std::uint8_t>(std::move(rgba));
  // QImage trusts the given size, so a short buffer would be read past its end. At 4 bytes a
  // pixel, a 100 x 50 image needs 20000 bytes; a longer buffer passes.
  if (width <= 0 || height <= 0 ||
      owned->size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    // No image has taken ownership yet, so the buffer is freed by hand. The null image returned is
    // what render_or_cached reports as an error.
    delete owned;
    return {};
  }
  return QImage(
      owned->data(), width, height, width * 4, QImage::Format_RGBA8888,
      [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); }, owned);
}

// An unpacked render: the inflated rows wrapped without a copy.
std::shared_ptr<const RenderedPage> unpack_render(const PackedRender& packed) {
  // qUncompress gives an empty array for damaged data, which the size test below turns into a null
  // result. The caller then treats the lookup as a miss and renders the page anew.
  auto* rows = new QByteArray(qUncompress(packed.deflated));
  if (static_cast<std::size_t>(rows->size()) != packed.rgba_bytes || packed.width <= 0) {
    delete rows;
    return nullptr;
  }
  auto page = std::make_shared<RenderedPage>();
  // Rows are taken as exactly width * 4 bytes, without padding; pack_unshown_renders packs no
  // image laid out otherwise. The const pointer makes the image read-only, so a write to it would
  // copy the pixels first.
  page->image = QImage(
      reinterpret_cast<const uchar*>(rows->constData()), packed.width, packed.height,
      packed.width * 4, QImage::Format_RGBA8888,
      [](void* buffer) { delete static_cast<QByteArray*>(buffer); }, rows);
  page->page_width_pts = packed.page_width_pts;
  page->page_height_pts = packed.page_height_pts;
  page->native_boxes = packed.native_boxes;
  page->page_count = packed.page_count;
  return page;
}

// Turns two corners into origin and size: (0.2, 0.1)-(0.5, 0.4) becomes 0.2, 0.1, 0.3, 0.3.
ui::HighlightRect highlight_of(const records::NormRect& r) {
  return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
}

// The section breadcrumb and entry of `page` in the side's outline, when
// the outline belongs to `file`.
std::pair<int, std::string> section_of(const ViewerSideState& s, const FileRef& file,
                                       std::uint32_t page) {
  // Index -1 with an empty breadcrumb stands for no current entry, also when the page lies before
  // the first entry. The function reads side state by reference, so callers run it inside
  // h.viewer->with.
  if (!s.outline || !same_file_ref(s.outline->file, file)) return {-1, {}};
  const auto entry = outline_entry_for_page(s.outline->entries, page);
  if (!entry) return {-1, {}};
  return {static_cast<int>(*entry),
          marl_core::cards::format_heading_breadcrumb(s.outline->entries, *entry)};
}

// current_outline_index and the row of outline_rows that lists it.
void set_current_outline_entry(ui::ViewerSideRecord& r, int index) {
  r.current_outline_index = index;
  // Stays -1 when no row lists the entry. The rows are searched, so a caller that rebuilds
  // outline_rows must do that first.
  r.current_row = -1;
  for (std::size_t row = 0; row < r.outline_rows.size(); ++row) {
    if (r.outline_rows[row].outline_index == index) {
      r.current_row = static_cast<int>(row);
      break;
    }
  }
}

void show_preview_frame(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                        std::uint64_t number, const RenderPageJob& job,
                        std::shared_ptr<const RenderedPage> page, QImage display) {
  // The closure waited in the window's queue, and the side may have got a newer request in that
  // time.
  if (!is_current(h, side, number)) return;
  const ViewerPageRequest& request = job.request;
  std::vector<records::NormRect> rects;
  if (request.focus_rect) rects.push_back(*request.focus_rect);
  // Boxes that came with the render win; OCR words are matched against the terms only when there
  // are none.
  if (!page->native_boxes.empty()) {
    rects.insert(rects.end(), page->native_boxes.begin(), page->native_boxes.end());
  } else if (request.highlight_words) {
    const auto words =
        match_ocr_words(job.highlight_terms, *request.highlight_words, page->image.width(),
                        page->image.height(), job.case_sensitive);
    rects.insert(rects.end(), words.begin(), words.end());
  }
  // A scanned page's passage is found among its OCR words at once; a text
  // page's words are read after the frame (load_preview_highlights_task).
  if (!request.focus_rect && request.highlight_text && request.highlight_words) {
    if (const auto passage = locate_text_on_page(*request.highlight_words, *request.highlight_text))
      bring_rect_to_front(rects, *passage);
  }

  bool page_changed = false;
  std::optional<records::NormRect> passage;
  // One lock hold covers the comparison with the old page and the update to the new one. What the
  // window needs is returned or copied out, so the view is changed after the lock is released.
  const auto [entry, section] = h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = side_state(v, side);
    const PageRef shown = page_ref_of(request);
    // A new render of the same page, for instance at another zoom, leaves this false: the found
    // passage is kept, current_match does not move and the highlights are not loaded again.
    page_changed = !s.shown_page || !same_page_ref(*s.shown_page, shown);
    s.shown_page = shown;
    if (page_changed) s.passage.reset();
    passage = s.passage;
    s.rendered = page;
    s.page_count = std::max<std::uint32_t>(page->page_count, 1);
    // NaN marks a side length that is not known, and the other one is used then, since std::max
    // with a NaN depends on argument order. A 612 x 792 page gives 792.
    s.page_long_side_pt = std::isnan(page->page_width_pts) ? page->page_height_pts
                          : std::isnan(page->page_height_pts)
                              ? page->page_width_pts
                              : std::max(page->page_width_pts, page->page_height_pts);
    s.rendered_max_px =
        static_cast<std::uint32_t>(std::max(page->image.width(), page->image.height()));
    s.render_resolution.reset();
    return section_of(s, file_ref_of(request), static_cast<std::uint32_t>(request.page));
  });

  // Takes up a passage found for this page before, since the rectangles were built afresh for this
  // frame and would otherwise lose it.
  if (passage) bring_rect_to_front(rects, *passage);

  ui::ViewerSideView* view = window.side(side);
  // The record is a copy that is changed and assigned back whole, so fields not set here keep
  // their values.
  ui::ViewerSideRecord r = view->record();
  r.page_image = page->image;
  r.page_display_image = std::move(display);
  r.open = true;
  r.loading = false;
  r.render_failed = false;
  r.page = request.page;
  r.page_count = static_cast<int>(std::max<std::uint32_t>(page->page_count, 1));
  // Points are 1/72 inch and the view counts 96 pixels to the inch: 612 pt becomes 816.
  r.page_width = page->page_width_pts * 96.0f / 72.0f;
  r.page_height = page->page_height_pts * 96.0f / 72.0f;
  r.match_rects.clear();
  for (const auto& rect : rects) r.match_rects.push_back(highlight_of(rect));
  // Empty while the side has no outline for this file; show_page_outline sets it again when the
  // outline arrives.
  r.subtitle = QString::fromStdString(section);
  if (page_changed) ++r.current_match;
  set_current_outline_entry(r, entry);
  view->assign(r);
  // Started after the frame is assigned, so reading the page's words does not hold back the image.
  if (page_changed) {
    h.runtime->spawn(
        [h, side, number, request] { load_preview_highlights_task(h, side, number, request); });
  }
  marl_core::mem::log_memory_checkpoint("preview frame");
}

void clear_failed_preview(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                          std::uint64_t number) {
  // Without this check, the failure of an older request would close a side that already shows a
  // newer page.
  if (!is_current(h, side, number)) return;
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.open = false;
  r.loading = false;
  r.render_failed = true;
  r.match_rects.clear();
  view->assign(r);
  h.viewer->with([&](ViewerState& v) { side_state(v, side).rendered_max_px = 0; });
}

// Goes by file, not by request number: if the user flips from page 3 to page 7 of one file while
// the outline is being read, it still applies, and the section is worked out for page 7.
void show_page_outline(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                       const FileRef& file, std::vector<records::OutlineEntry> entries) {
  bool applies = false;
  const auto [entry, section] = h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = side_state(v, side);
    // Cleared before the check for a changed file. A mark left behind would make render_page_task
    // believe that a request is still running and never ask for this file's outline again.
    if (s.outline_request && same_file_ref(*s.outline_request, file)) s.outline_request.reset();
    if (!s.open_request || !same_file_ref(file_ref_of(*s.open_request), file))
      return std::pair<int, std::string>{-1, {}};
    applies = true;
    // Kept under the side's own reference: it holds the newest id.
    s.outline = OutlineCache{file_ref_of(*s.open_request), std::move(entries)};
    return section_of(s, s.outline->file, static_cast<std::uint32_t>(s.open_request->page));
  });
  if (!applies) return;
  // The entries were moved into the state above, so they are copied back out under the lock and
  // the rows are built without it.
  const std::vector<records::OutlineEntry> outline = h.viewer->with([&](const ViewerState& v) {
    return v.sides[SideRequests::side_index(side)].outline->entries;
  });

  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.has_outline = !outline.empty();
  r.outline_rows.clear();
  // Each row carries its position in the outline, which set_current_outline_entry compares with
  // the current entry further down.
  for (std::size_t i = 0; i < outline.size(); ++i) {
    r.outline_rows.push_back({QString::fromStdString(outline[i].title), outline[i].depth,
                              static_cast<int>(i), static_cast<int>(outline[i].page)});
  }
  r.contents_filter.clear();
  r.subtitle = QString::fromStdString(section);
  set_current_outline_entry(r, entry);
  view->assign(r);
}

// The rendered page of `job`: from the cache, or from the worker (then
// cached). An error text when the worker fails; none when the side moved
// on before the request was sent.
std::optional<std::expected<std::shared_ptr<const RenderedPage>, std::string>> render_or_cached(
    const ControllerHandle& h, const RenderPageJob& job, PageRenderTasks::Counters& counters) {
  // Modification time and size go into the key, so a file changed on disk misses its old renders.
  // The call blocks, which is fine on a pool thread.
  const FileStamp stamp = fetch_file_stamp_blocking(job.request.path);
  RenderKey key;
  key.path = job.request.path;
  key.terms = job.highlight_terms;
  key.mtime_ns = stamp.mtime_ns;
  key.second_meta = stamp.size;
  key.page = job.request.page;
  key.resolution = job.zoom.resolution;
  // Negative values and NaN become 0 before the cast, as converting them to an unsigned integer
  // would be undefined. The fraction is dropped: 2200.0 gives 2200.
  key.figure = static_cast<std::uint32_t>(std::max(0.0f, job.zoom.figure));
  key.flag = job.case_sensitive ? 1 : 0;

  const auto cached = [&]() -> std::shared_ptr<const RenderedPage> {
    // Just two shared pointers are copied under the lock. They keep the render alive even if the
    // entry is evicted right after.
    auto [page, packed] = h.viewer->with(
        [&](const ViewerState& v)
            -> std::pair<std::shared_ptr<const RenderedPage>, std::shared_ptr<const PackedRender>> {
          for (const auto& entry : v.render_cache)
            if (!render_key_differs(entry.key, key)) return {entry.page, entry.packed};
          return {};
        });
    if (page || !packed) return page;
    // Unpacked outside the lock; the entry goes back to the front unpacked.
    page = unpack_render(*packed);
    // insert_render removes the packed entry with the same key, so the page is not held in both
    // forms.
    if (page) h.viewer->with([&](ViewerState& v) { insert_render(v.render_cache, {key, page}); });
    return page;
  };
  // Looked up before taking the turn, so a cached page shows at once even while another render is
  // running.
  if (auto page = cached()) return page;
  // A page the user has already left is not rendered: fast page flips must
  // not queue renders behind each other on the one interactive worker. The
  // viewer's renders take turns, and each looks again once it is its turn,
  // so one that waited behind another is dropped when the side moved on.
  std::unique_lock turn(counters.render_turn);
  if (!is_current(h, job.side, job.request_number)) return std::nullopt;
  // While this task waited, another one may have put the same page into the cache.
  if (auto page = cached()) return page;

  counters.renders_sent.fetch_add(1);
  auto reply = marl_core::worker::request_page_render(
      *h.workers, job.request.path, static_cast<std::uint32_t>(job.request.page),
      static_cast<float>(job.zoom.resolution), job.zoom.figure, job.highlight_terms,
      job.case_sensitive);
  // Released as soon as the reply is in, so the next render can start while this one is wrapped
  // and cached.
  turn.unlock();
  // Three ways to fail end in the same kind of error text: no reply, a reply that is an error, and
  // a reply of another type.
  if (!reply) return std::unexpected(reply.error().message);
  if (auto* error = std::get_if<response::Error>(&*reply)) return std::unexpected(error->message);
  auto* rendered = std::get_if<response::Rendered>(&*reply);
  if (!rendered) return std::unexpected(std::string("unexpected worker response"));

  auto page = std::make_shared<RenderedPage>();
  page->image = image_of(std::move(rendered->rgba), static_cast<int>(rendered->width),
                         static_cast<int>(rendered->height));
  if (page->image.isNull()) return std::unexpected(std::string("empty page image"));
  page->page_width_pts = rendered->page_width_pts;
  page->page_height_pts = rendered->page_height_pts;
  page->native_boxes = std::move(rendered->native_boxes);
  page->page_count = rendered->page_count;
  // From here on the page is const, because the cache and the side share this one object across
  // threads.
  std::shared_ptr<const RenderedPage> shared = page;
  h.viewer->with([&](ViewerState& v) { insert_render(v.render_cache, {key, shared}); });
  return shared;
}

void render_page_task(const ControllerHandle& h, const RenderPageJob& job,
                      PageRenderTasks::Counters& counters) {
  const int side = job.side;
  const std::uint64_t number = job.request_number;
  auto outcome = render_or_cached(h, job, counters);
  // An empty outer optional means the side moved on, and the task ends without a message. A filled
  // one holds either the page or an error text.
  if (!outcome) return;
  if (!*outcome) {
    // Tested before the toast, so no failure is reported for a page the user has already left.
    if (!is_current(h, side, number)) return;
    h.viewer->with([&](ViewerState& v) {
      ViewerSideState& s = side_state(v, side);
      // Clears just this job's own mark; if a render at another resolution has been started for
      // the side, its mark stays.
      if (s.render_resolution == job.zoom.resolution) s.render_resolution.reset();
    });
    post_toast(h, "Preview failed: " + outcome->error());
    post_to_window(h.window, [h, side, number](ui::AppWindowApi& window) {
      clear_failed_preview(h, window, side, number);
    });
    return;
  }
  // A scanned page's matches come from its stored OCR words.
  RenderPageJob shown = job;
  stage::load_ocr_boxes(h, shown.request, side, number);
  // The page in the format Qt Quick draws, converted here rather than on the
  // UI thread (a dense page at 200 % is tens of megabytes). Not cached: the
  // cache keeps one copy of each page.
  QImage display = (**outcome)->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The closure is mutable so that the large converted image can be moved into the frame and not
  // copied.
  post_to_window(h.window, [h, side, number, job = std::move(shown), page = **outcome,
                            display = std::move(display)](ui::AppWindowApi& window) mutable {
    show_preview_frame(h, window, side, number, job, page, std::move(display));
  });

  const FileRef file = file_ref_of(job.request);
  // Test and claim happen in one lock hold, so two tasks for the same file on one side cannot both
  // send an outline request.
  const bool wanted = h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = side_state(v, side);
    if ((s.outline && same_file_ref(s.outline->file, file)) ||
        (s.outline_request && same_file_ref(*s.outline_request, file)))
      return false;
    s.outline_request = file;
    return true;
  });
  if (!wanted) return;
  std::vector<records::OutlineEntry> entries;
  if (auto outline = marl_core::worker::request_outline(*h.workers, job.request.path); outline) {
    entries = std::move(*outline);
  } else {
    // A failed read still posts an empty list. That clears outline_request and stores an empty
    // outline, so the side shows no contents and does not ask again while it keeps that outline.
    marl_core::runtime::logger_for(kLogTarget)
        ->warn("failed to read the outline: {}", outline.error().message);
  }
  post_to_window(
      h.window, [h, side, file, entries = std::move(entries)](ui::AppWindowApi& window) mutable {
        show_page_outline(h, window, side, file, std::move(entries));
      });
}

}  // namespace

SideZoom side_render_resolution(bool fit, float zoom, double scale, float page_max_pts) {
  if (fit) return {150, 2200.0f};
  // The argument order matters: std::max returns its first argument when the second is NaN, so a
  // NaN scale counts as 0.5 and a NaN zoom as 0.05. Zoom 1 on a 1.5 screen wants 144 dpi, which
  // steps up to 150.
  const double wanted = std::min(4.0, std::max(0.5, scale)) *
                        std::min(4.0, std::max(0.05, static_cast<double>(zoom))) * 96.0;
  double dpi;
  if (page_max_pts > 0) {
    // 368640 is 5120 px times 72 points per inch. For a 792 pt side the cap is about 465.5 dpi:
    // zoom 4 at scale 2 wants 768, is cut to the cap, steps up to 475 and ends at the cap rounded
    // up, 466.
    const double cap = 368640.0 / page_max_pts;
    dpi = std::isnan(cap)
              ? std::ceil(wanted / 25.0) * 25.0
              : std::min(std::ceil(cap), std::ceil(std::min(wanted, cap) / 25.0) * 25.0);
  } else {
    dpi = std::ceil(wanted / 25.0) * 25.0;
  }
  if (std::isnan(dpi)) dpi = 150;
  // The lower bound wins over the pixel cap: a side of 20000 pt is capped at 19 dpi and raised to
  // 25. With the page size unknown, zoom 4 at scale 4 wants 1536 and ends at 1200.
  dpi = std::clamp(dpi, 25.0, 1200.0);
  return {static_cast<std::uint32_t>(dpi), 5120.0f};
}

std::size_t render_cache_bytes(const RenderCacheEntry& entry) {
  // A packed entry counts at its unpacked size, so packing frees memory but makes no room for more
  // entries, and unpacking one cannot push the cache over its cap.
  if (entry.page) return entry.page->rgba_bytes();
  return entry.packed ? entry.packed->rgba_bytes : 0;
}

// Works in three steps: collect candidates under the lock, compress them without it, then swap
// each one in under the lock after checking again that nobody took it.
void pack_unshown_renders(const ControllerHandle& h) {
  // Held here too while packing: a count of 2 then means nothing else has it.
  const auto only_cached = [](const std::shared_ptr<const RenderedPage>& page, long holders) {
    return page && page.use_count() == holders;
  };
  auto candidates = h.viewer->with([&](const ViewerState& v) {
    std::vector<std::shared_ptr<const RenderedPage>> out;
    for (const auto& entry : v.render_cache)
      if (only_cached(entry.page, 1)) out.push_back(entry.page);
    return out;
  });
  for (auto& page : candidates) {
    const QImage& image = page->image;
    // unpack_render rebuilds the image as RGBA8888 with unpadded rows, so an image in another
    // layout stays unpacked.
    if (image.format() != QImage::Format_RGBA8888 || image.bytesPerLine() != image.width() * 4)
      continue;
    auto packed = std::make_shared<PackedRender>();
    // Level 1 is zlib's fastest, trading some size for speed.
    packed->deflated = qCompress(image.constBits(), image.sizeInBytes(), 1);
    packed->width = image.width();
    packed->height = image.height();
    packed->page_width_pts = page->page_width_pts;
    packed->page_height_pts = page->page_height_pts;
    packed->native_boxes = page->native_boxes;
    packed->page_count = page->page_count;
    packed->rgba_bytes = page->rgba_bytes();
    // An empty result means the compression failed; the entry then keeps its page.
    if (packed->deflated.isEmpty()) continue;
    h.viewer->with([&](ViewerState& v) {
      for (auto& entry : v.render_cache) {
        // Looks for the page object itself, not its key. If the entry was evicted or replaced
        // meanwhile, nothing matches and the packed copy is dropped.
        if (entry.page != page) continue;
        // A side that took the page meanwhile keeps it as it is.
        if (!only_cached(entry.page, 2)) break;
        // The cache's reference goes here, but the pixels live on until the candidate's own
        // reference is reset below, outside the lock.
        entry.page.reset();
        entry.packed = std::move(packed);
        break;
      }
    });
    page.reset();  // the last holder: the RGBA goes back now
  }
}

void insert_render(std::vector<RenderCacheEntry>& cache, RenderCacheEntry entry) {
  // Removing the old entry first keeps each key unique, so the lookup in render_or_cached can stop
  // at its first match.
  std::erase_if(cache,
                [&](const RenderCacheEntry& e) { return !render_key_differs(e.key, entry.key); });
  // The vector runs from newest to oldest insertion, and both caps cut from the back. A hit on an
  // unpacked entry does not move it.
  cache.insert(cache.begin(), std::move(entry));
  if (cache.size() > kRenderCacheSize) cache.resize(kRenderCacheSize);
  std::size_t total = 0;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    total += render_cache_bytes(cache[i]);
    // With entries of 60, 50 and 40 MiB, the sum reaches 150 at the third, over the 128 MiB cap,
    // and two stay. A first entry of 200 MiB stays alone, because i > 0 spares it.
    if (i > 0 && total > kRenderCacheBytes) {
      cache.resize(i);
      break;
    }
  }
}

std::optional<std::size_t> outline_entry_for_page(const std::vector<records::OutlineEntry>& outline,
                                                  std::uint32_t page) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    // Skips and goes on, so the outline need not be in page order. For entries on pages 1, 3, 3
    // and 7, page 5 gives index 2: the >= lets the later of equal pages win.
    if (outline[i].page > page) continue;
    if (!best || outline[i].page >= outline[*best].page) best = i;
  }
  return best;
}

namespace {

// Whether a word is a section number ("4", "4.2", "A.1.", "IV"): the kind
// of word that stands before a heading's title on the page.
bool is_section_number(std::string_view word) {
  if (word.empty() || word.size() > 12) return false;
  bool digit = false;
  for (const char c : word) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && !(c >= 'A' && c <= 'Z')) {
      return false;
    }
  }
  // Without a digit, the word must consist of the letters I, V, X, L and C alone: "IV" passes,
  // "A." does not, while "A.1" passes through its digit.
  return digit || word.find_first_not_of("IVXLC") == std::string_view::npos;
}

// The box of the first line of the page's words that reads `title` (letter
// case aside), after an optional section number. Lines as the page reads
// them: a heading in one of two columns is a line of its own, not one with
// the other column's words beside it.
std::optional<records::NormRect> heading_line_box(std::span<const records::OcrWordBox> words,
                                                  const std::string& title) {
  std::vector<std::string> want;
  for (const auto piece : marl_core::text::split_white_space(title))
    want.push_back(marl_core::text::to_lower(piece));
  // A blank title has no line to find. The caller treats the missing box as a heading at the top
  // of the page.
  if (want.empty()) return std::nullopt;
  std::vector<std::size_t> all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  for (const auto& line : marl_core::layout::reading_lines(words, all)) {
    std::size_t first = 0;
    // A leading number is skipped just when the line has exactly one word more than the title:
    // "4.2 Results" matches "Results", "4.2 Results overview" does not. A title that holds its own
    // number matches with first at 0.
    if (line.size() == want.size() + 1 && is_section_number(words[line[0]].text)) first = 1;
    if (line.size() - first != want.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < want.size() && same; ++k)
      same = marl_core::text::to_lower(words[line[first + k]].text) == want[k];
    if (!same) continue;
    // Starts from the line's first word, so the box takes in a skipped section number as well.
    records::NormRect box = words[line[0]].rect;
    for (std::size_t i : line) {
      box.x0 = std::min(box.x0, words[i].rect.x0);
      box.y0 = std::min(box.y0, words[i].rect.y0);
      box.x1 = std::max(box.x1, words[i].rect.x1);
      box.y1 = std::max(box.y1, words[i].rect.y1);
    }
    return box;
  }
  return std::nullopt;
}

// Whether a heading line reads before `line` on the page: it stands in a
// column left of the line's, or, not in a column right of it, above it.
bool heading_reads_before(const records::NormRect& heading, const records::NormRect& line) {
  if (heading.x1 <= line.x0) return true;
  if (heading.x0 >= line.x1) return false;
  // Where the two overlap sideways, their vertical middles decide. Equality counts as before, so
  // the heading's own line belongs to the section it opens.
  return (heading.y0 + heading.y1) / 2 <= (line.y0 + line.y1) / 2;
}

}  // namespace

std::optional<std::size_t> outline_entry_for_line(const std::vector<records::OutlineEntry>& outline,
                                                  std::uint32_t page,
                                                  std::span<const records::OcrWordBox> words,
                                                  const records::NormRect& line) {
  const auto entry = outline_entry_for_page(outline, page);
  // When no section starts on this page, the whole page lies in one section and the words need not
  // be searched.
  if (!entry || outline[*entry].page != page) return entry;
  // The sections that start on this page, last first: the line lies in the
  // last one whose heading reads before it.
  for (std::size_t i = outline.size(); i-- > 0;) {
    if (outline[i].page != page) continue;
    const auto box = heading_line_box(words, outline[i].title);
    if (!box || heading_reads_before(*box, line)) return i;
  }
  // The line stands above the headings of this page. Page 1 has no page before it, so there is no
  // entry then.
  return page > 1 ? outline_entry_for_page(outline, page - 1) : std::nullopt;
}

std::vector<records::NormRect> match_ocr_words(const std::vector<std::string>& terms,
                                               const std::vector<records::OcrWordBox>& words,
                                               int image_width, int image_height,
                                               bool case_sensitive) {
  // The words as the stored text reads them: the parts of a word
  // hyphenated at a line end are one word, and marking it marks both boxes.
  const std::vector<marl_core::layout::ReadWord> read = marl_core::layout::read_words(words);
  // Marks are set on the joined words first and carried over to the single OCR boxes further down.
  std::vector<bool> read_marked(read.size(), false);
  // The text with its white space removed, lower-cased unless case counts.
  const auto fold = [&](std::string_view text) {
    std::string out = marl_core::text::collapse_white_space(text);
    std::erase(out, ' ');
    return case_sensitive ? out : marl_core::text::to_lower(out);
  };
  for (const std::string& term : terms) {
    const std::vector<std::string_view> parts = marl_core::text::split_white_space(term);
    if (parts.empty()) continue;
    if (parts.size() == 1) {
      for (std::size_t i = 0; i < read.size(); ++i)
        if (word_matches_query_term(read[i].text, parts[0], case_sensitive)) read_marked[i] = true;
      continue;
    }
    // Adding on the left avoids an unsigned subtraction that would wrap when the term has more
    // words than the page.
    for (std::size_t i = 0; i + parts.size() <= read.size(); ++i) {
      bool run = true;
      for (std::size_t k = 0; k < parts.size() && run; ++k)
        run = word_matches_query_term(read[i + k].text, parts[k], case_sensitive);
      if (run)
        for (std::size_t k = 0; k < parts.size(); ++k) read_marked[i + k] = true;
    }
    // Finds a term of several words that the page writes as one: "data base" folds to "database"
    // and marks "Databases" when case does not count.
    const std::string joined = fold(term);
    for (std::size_t i = 0; i < read.size(); ++i)
      if (!joined.empty() && fold(read[i].text).starts_with(joined)) read_marked[i] = true;
  }
  std::vector<bool> marked(words.size(), false);
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read_marked[i])
      for (std::size_t k = 0; k < read[i].count; ++k) marked[read[i].first + k] = true;
  std::vector<records::NormRect> out;
  // Word rectangles are fractions of the page, so the shape tests below first scale them to
  // pixels.
  const double smaller_side = std::min(image_width, image_height);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!marked[i]) continue;
    const auto& r = words[i].rect;
    const double w = (r.x1 - r.x0) * static_cast<double>(image_width);
    const double h = (r.y1 - r.y0) * static_cast<double>(image_height);
    // Written as negated comparisons so that a NaN size is dropped along with zero and negative
    // ones.
    if (!(w > 0) || !(h > 0)) continue;
    const double chars = std::max<double>(1, marl_core::text::char_count(words[i].text));
    // A 200 x 20 px box for 10 characters gives 10 / 10 = 1 and stays; a 30 x 30 px box for 10
    // characters gives 0.1 and is dropped.
    if (std::max(w, h) / std::min(w, h) / chars < 0.15) continue;
    // On an image of 1700 x 2200 px, a box whose shorter side is over 425 px is dropped.
    if (std::min(w, h) > 0.25 * smaller_side) continue;
    out.push_back(r);
  }
  return out;
}

SideZoom PageRenderTasks::side_zoom(const ControllerHandle&, ui::AppWindowApi& window, int side,
                                    float page_long_side_pt) {
  const ui::ViewerSideView* view = window.side(side);
  // The window's own ratio: on a second screen it may differ from the
  // primary screen's.
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The QPointer turns null when the window is destroyed; the primary screen then stands in, and
  // with no screen at all the ratio is 1.
  const double scale = !main_window_.isNull() ? main_window_->devicePixelRatio()
                       : primary != nullptr   ? primary->devicePixelRatio()
                                              : 1.0;
  return side_render_resolution(view->fit(), view->zoom(), scale, page_long_side_pt);
}

void PageRenderTasks::start_render(const ControllerHandle& h, RenderPageJob job) {
  // The task holds its own reference to the counters, so the turn lock and the count stay valid
  // even if this object is destroyed while a render runs.
  h.runtime->spawn(
      [h, job = std::move(job), counters = counters_] { render_page_task(h, job, *counters); });
}

}  // namespace marlpdf::controller
