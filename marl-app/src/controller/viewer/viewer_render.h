#pragma once

// Putting a page on a viewer side: the render through the interactive
// worker or the render cache, the frame on the side (image, page size,
// match rectangles, section), the document outline, and a failed render.
//
// Threads: render_page_task runs on the controller's pool and never touches
// the window; everything it shows goes through post_to_window, and each
// posted closure first checks that its side has not moved on to another
// request (SideRequests). ViewerState is locked only for short reads and
// writes, never across a worker call.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/viewer/file_stamp.h"
#include "controller/viewer/viewer_open.h"
#include "records/records.h"

namespace marlpdf::controller {

// A rendered page as the cache and the sides keep it. The image owns the
// worker's RGBA buffer (no copy).
struct RenderedPage {
  QImage image;
  float page_width_pts = 0;
  float page_height_pts = 0;
  std::vector<marl_core::records::NormRect> native_boxes;
  std::uint32_t page_count = 0;

  std::size_t rgba_bytes() const { return static_cast<std::size_t>(image.sizeInBytes()); }
};

// The resolution of a render: fit mode 150 dpi within 2200 px; else the
// zoom and the screen scale at 96 dpi, in steps of 25, capped so that the
// longer page side (`page_max_pts`, 0 when unknown) stays within 5120 px,
// and kept within 25..1200 dpi.
SideZoom side_render_resolution(bool fit, float zoom, double scale, float page_max_pts);

// A cached render that no side shows, with its RGBA deflated: a page of text
// packs to a small part of its size. A side that asks for the page again
// gets it unpacked, without a new render.
struct PackedRender {
  QByteArray deflated;  // qCompress of the RGBA rows
  int width = 0;
  int height = 0;
  float page_width_pts = 0;
  float page_height_pts = 0;
  std::vector<marl_core::records::NormRect> native_boxes;
  std::uint32_t page_count = 0;
  std::size_t rgba_bytes = 0;  // of the unpacked image
};

// The cache entry's render in either form, its RGBA bytes as unpacked.
std::size_t render_cache_bytes(const RenderCacheEntry& entry);

// Packs every cached render that only the cache holds (no side shows it, no
// task is putting it on a side). The memory of such renders otherwise stays
// taken until they age out of the cache, up to its byte cap. Compresses
// outside the viewer's lock; an entry that a side took meanwhile is left as
// it is. Blocks for some ms per render: call it off the UI thread, once the
// window is idle.
void pack_unshown_renders(const ControllerHandle& h);

// Caps of the render cache: entries and RGBA bytes (the newest entry always
// stays).
inline constexpr std::size_t kRenderCacheBytes = 128u << 20;
// Puts `entry` at the front of `cache`, dropping an entry with the same key
// and whatever passes the caps.
void insert_render(std::vector<RenderCacheEntry>& cache, RenderCacheEntry entry);

// The outline entry a page belongs to: the greatest page not above `page`,
// the last of several on it; none before the first entry.
std::optional<std::size_t> outline_entry_for_page(
    const std::vector<marl_core::records::OutlineEntry>& outline, std::uint32_t page);

// The outline entry a line of a page belongs to (`line` its box,
// page-relative): as outline_entry_for_page, except that a section whose
// heading starts on the page begins at its heading line. A heading is looked
// for among the page's lines as it reads (one column at a time) as a line
// that reads its title, after a section number such as "4.2"; one not found
// counts as standing at the top of the page. A heading reads before the line
// when it stands in a column to its left, or above it and not in a column to
// its right. A line that every heading of its page reads after belongs to
// the entry of the page before.
std::optional<std::size_t> outline_entry_for_line(
    const std::vector<marl_core::records::OutlineEntry>& outline, std::uint32_t page,
    std::span<const marl_core::records::OcrWordBox> words,
    const marl_core::records::NormRect& line);

// The OCR words of a scanned page that the highlight terms mark, as page
// rectangles, each plausible as a word on an image of `image_width` x
// `image_height` px: its long-to-short side ratio per character at least
// 0.15 and its shorter side at most a quarter of the image's.
std::vector<marl_core::records::NormRect> match_ocr_words(
    const std::vector<std::string>& terms, const std::vector<marl_core::records::OcrWordBox>& words,
    int image_width, int image_height, bool case_sensitive);

// The viewer's render work of a running controller.
class PageRenderTasks : public ViewerTasks {
 public:
  // `main_window`: the window the pages are shown in, whose device pixel
  // ratio (that of the screen it is on) the renders are made for; without
  // one, the primary screen's.
  explicit PageRenderTasks(QPointer<QWindow> main_window = {})
      : main_window_(std::move(main_window)) {}

  SideZoom side_zoom(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                     float page_long_side_pt) override;
  // Spawns render_page_task for `job`.
  void start_render(const ControllerHandle& h, RenderPageJob job) override;

  // Render requests sent to the worker so far. Any thread.
  std::uint64_t renders_sent() const { return counters_->renders_sent.load(); }

  // What the render tasks share: the count of requests sent, and the turn
  // each takes for its request (held from the last staleness check until
  // the reply).
  struct Counters {
    std::atomic<std::uint64_t> renders_sent{0};
    std::mutex render_turn;
  };
  Counters& counters() { return *counters_; }

 private:
  QPointer<QWindow> main_window_;
  std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
};

}  // namespace marlpdf::controller
