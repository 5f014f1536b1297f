/*
 * Turns pointer drags on a viewer side into a selection of words, a table or a bare area, and
 * serves copying and searching from it. A finished drag first stores an empty selection under a
 * new serial number, then a spawned task reads the page's words, resolves the drag and posts the
 * result back to the UI thread, where it is applied only if serial and page still match. The
 * viewer state is touched inside its lock, and the window's side record is read, changed and
 * assigned back outside it. Copy and search work from the stored selection, so they see what has
 * been resolved so far.
 */
#include "controller/viewer/selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "cards/sections.h"
#include "clipboard/clipboard.h"
#include "controller/core/toasts.h"
#include "controller/core/window_callbacks.h"
#include "controller/search/result_handlers.h"
#include "controller/viewer/page_words.h"
#include "controller/viewer/selection_image.h"
#include "controller/viewer/viewer_render.h"
#include "layout/reading_order.h"
#include "layout/table.h"
#include "layout/word_text.h"
#include "query/files.h"
#include "text/page_text.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::stage {

namespace records = marl_core::records;
namespace layout = marl_core::layout;

namespace {

using Table = std::vector<std::vector<std::string>>;

std::size_t index_of(int side) { return SideRequests::side_index(side); }

// The side's words when they belong to the page it shows.
const std::vector<records::OcrWordBox>* shown_words(const ViewerSideState& s) {
  // Words can still belong to the page shown before, and their boxes would then be matched against
  // the wrong page. The returned pointer looks into the viewer state, so it may be used only while
  // the caller holds the lock.
  if (!s.words || !s.open_request || !same_page_ref(s.words_key.page, page_ref_of(*s.open_request)))
    return nullptr;
  return s.words.get();
}

// Corners become origin and size: {0.2, 0.3, 0.5, 0.4} turns into x 0.2, y 0.3, width 0.3, height
// 0.1.
std::vector<ui::HighlightRect> highlights(const std::vector<records::NormRect>& rects) {
  std::vector<ui::HighlightRect> out;
  out.reserve(rects.size());
  for (const auto& r : rects) out.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
  return out;
}

// A coordinate of the recorded rectangle: the non-NaN of the two, within
// the page.
float edge(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// What a selection resolves to, worked out off the UI thread.
struct Resolution {
  std::vector<std::size_t> indices;
  std::optional<Table> table;
  // Also true for a text drag that met no word.
  bool area = false;
  // One box per selected line, filled for text selections only; an area leaves it empty, which
  // clears the drawn rectangles when it is applied.
  std::vector<records::NormRect> lines;
  // The dragged rectangle, or for a text selection the union of its line boxes.
  records::NormRect rect{};
  QString label;
};

Resolution resolve(const std::vector<records::OcrWordBox>& words, const records::NormRect& stored,
                   const std::array<float, 4>& drag, bool area) {
  Resolution out;
  out.rect = stored;
  if (!area) {
    // The raw end points go in, in the order they were dragged; `stored` has its corners sorted
    // and no longer tells where the drag began.
    out.indices =
        layout::select_words_between_points(words, {drag[0], drag[1]}, {drag[2], drag[3]});
    // Without words the selection becomes an area and keeps the dragged rectangle, so it can still
    // be copied as an image.
    if (out.indices.empty()) {
      out.area = true;
    } else {
      out.lines = layout::line_boxes(words, out.indices);
      if (!out.lines.empty()) {
        records::NormRect box = out.lines.front();
        for (const auto& line : out.lines) {
          // fmin and fmax pass over a NaN coordinate when the other value is a number: fmin(NaN,
          // 0.2) is 0.2, where std::min would depend on the order of its arguments.
          box.x0 = std::fmin(box.x0, line.x0);
          box.y0 = std::fmin(box.y0, line.y0);
          box.x1 = std::fmax(box.x1, line.x1);
          box.y1 = std::fmax(box.y1, line.y1);
        }
        out.rect = box;
      }
    }
  } else {
    out.area = true;
    out.indices = layout::words_in_area(words, stored);
    out.table = layout::table_from_region(words, out.indices);
  }
  // A table's size goes before the word count. Rows may differ in length, so the widest one
  // counts: rows of 2, 4 and 3 cells give "3×4".
  if (out.table) {
    std::size_t columns = 0;
    for (const auto& row : *out.table) columns = std::max(columns, row.size());
    out.label = QString::fromStdString(fmt::format("{}×{}", out.table->size(), columns));
  } else if (out.indices.empty()) {
    out.label = QStringLiteral("Area");
  } else if (out.indices.size() == 1) {
    out.label = QStringLiteral("1 word");
  } else {
    out.label = QStringLiteral("%1 words").arg(out.indices.size());
  }
  return out;
}

// Applies a resolution when the side still holds that selection on that
// page. UI thread.
void show_page_layout(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                      const PageRef& page, std::uint64_t serial,
                      PageWords words, Resolution resolution) {
  bool table_copied = false;
  // The user may have selected again, cleared the selection or turned the page while the words
  // were read. Each of these fails the test, and the late result is dropped before the state or
  // the window changes.
  const bool applies = h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = v.sides[index_of(side)];
    if (!s.selection || s.selection->serial != serial || !s.open_request ||
        !same_page_ref(page_ref_of(*s.open_request), page))
      return false;
    // Indices and table are copied, not moved, because the record below still needs their count
    // and presence. The indices refer to positions in `words`, so both must be stored together.
    s.selection->word_indices = resolution.indices;
    s.selection->table = resolution.table;
    s.selection->words = std::move(words);
    s.selection->rect = resolution.rect;
    table_copied = !v.copied_table.empty();
    return true;
  });
  if (!applies) return;
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.selection_rects = highlights(resolution.lines);
  r.selection_label = resolution.label;
  r.selected_count = static_cast<int>(resolution.indices.size());
  r.area_selection = resolution.area;
  r.table_selection = resolution.table.has_value();
  r.table_copied = table_copied;
  view->assign(r);
}

// Runs on the runtime, not the UI thread. `request` is a copy taken when the drag ended, so the
// words come from that page even if the side has moved on.
void load_selection_words_task(const ControllerHandle& h, ViewerPageRequest request, int side,
                               std::uint64_t serial, std::array<float, 4> drag, bool area,
                               records::NormRect rect) {
  PageWords words = read_page_words(h, side, request);
  // Must come before the post, which moves `words` away.
  Resolution resolution = resolve(*words, rect, drag, area);
  post_to_window(h.window, [h, side, page = page_ref_of(request), serial,
                            words = std::move(words),
                            resolution = std::move(resolution)](ui::AppWindowApi& window) mutable {
    if (!window_on_ui_thread(h)) return;
    show_page_layout(h, window, side, page, serial, std::move(words),
                     std::move(resolution));
  });
}

// With HTML given, `text` goes along as its plain form; an empty `html` writes plain text alone.
// The toast shows `done` or, on failure, the clipboard's error.
void copy_to_clipboard(ui::AppWindowApi& window, std::string_view html, std::string_view text,
                       const std::string& done) {
  auto written = html.empty() ? clipboard::set_clipboard_text(text)
                              : clipboard::set_clipboard_html(html, text);
  window.show_toast(written ? QString::fromStdString(done)
                            : QString::fromStdString("Clipboard unavailable: " + written.error()));
}

// The section breadcrumb of the selection's first line, from the outline of
// the side's page: a line above a heading of the page lies in the section
// before that heading.
std::string section_of_selection(const ViewerSideState& s) {
  // The outline may still be that of another file, whose headings say nothing about this page. The
  // caller must have checked that a selection exists, since it is dereferenced below without a
  // test.
  if (!s.outline || !s.open_request ||
      !same_file_ref(s.outline->file, file_ref_of(*s.open_request)))
    return {};
  const auto page = static_cast<std::uint32_t>(s.open_request->page);
  std::optional<std::size_t> entry;
  const SideSelection& sel = *s.selection;
  // The first line as the selection reads (the left column's, over two).
  const auto lines = sel.words ? layout::reading_lines(*sel.words, sel.word_indices)
                               : std::vector<layout::Line>();
  if (!lines.empty() && !lines.front().empty()) {
    // Grows from the line's first word to the union of all its words, so the comparison with
    // headings uses the whole line.
    records::NormRect first = (*sel.words)[lines.front().front()].rect;
    for (std::size_t i : lines.front()) {
      const records::NormRect& r = (*sel.words)[i].rect;
      first = {std::min(first.x0, r.x0), std::min(first.y0, r.y0), std::max(first.x1, r.x1),
               std::max(first.y1, r.y1)};
    }
    entry = outline_entry_for_line(s.outline->entries, page, *sel.words, first);
  } else {
    // Without a first line to place, the page number alone decides.
    entry = outline_entry_for_page(s.outline->entries, page);
  }
  return entry ? marl_core::cards::format_heading_breadcrumb(s.outline->entries, *entry)
               : std::string();
}

bool hit_test_words(Locked<ViewerState>& viewer, int side, float x, float y) {
  return viewer.with([&](const ViewerState& v) {
    const auto* words = shown_words(v.sides[index_of(side)]);
    if (!words) return false;
    for (const auto& word : *words) {
      const auto& r = word.rect;
      // A quarter of the word's height is allowed on all four sides, so small gaps between words
      // still hit. A word from y 0.30 to 0.34 gives 0.01, and a pointer at y 0.345 counts as on
      // it. A NaN position fails every comparison.
      const float t = 0.25f * (r.y1 - r.y0);
      if (r.x0 - t <= x && x <= r.x1 + t && r.y0 - t <= y && y <= r.y1 + t) return true;
    }
    return false;
  });
}

}  // namespace

bool hit_test_selection(const ControllerHandle& h, int side, float x, float y) {
  return hit_test_words(*h.viewer, side, x, y);
}

// Preview during the drag: it uses only words already held for the shown page and changes only the
// drawn rectangles. The selection itself is not stored until on_selection_made.
void on_drag_text_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side, float x0,
                            float y0, float x1, float y1) {
  auto lines =
      h.viewer->with([&](const ViewerState& v) -> std::optional<std::vector<records::NormRect>> {
        const auto* words = shown_words(v.sides[index_of(side)]);
        if (!words) return std::nullopt;
        const auto indices = layout::select_words_between_points(*words, {x0, y0}, {x1, y1});
        // Boxes are built under the lock and returned by value, so nothing points into the state
        // afterwards.
        return layout::line_boxes(*words, indices);
      });
  if (!lines) return;
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.selection_rects = highlights(*lines);
  view->assign(r);
}

void on_selection_made(const ControllerHandle& h, ui::AppWindowApi& window, int side, float x0,
                       float y0, float x1, float y1, bool area) {
  // Only a drag without a single usable number is refused. With x0 NaN and x1 0.4, both x edges
  // become 0.4; if both are NaN, edge() makes them 0.
  if (std::isnan(x0) && std::isnan(y0) && std::isnan(x1) && std::isnan(y1)) return;
  // Sorted and clamped to the page: a drag from (0.6, 0.5) to (0.2, 1.3) gives {0.2, 0.5, 0.6,
  // 1.0}.
  const records::NormRect rect{edge(std::fmin(x0, x1)), edge(std::fmin(y0, y1)),
                               edge(std::fmax(x0, x1)), edge(std::fmax(y0, y1))};
  std::optional<ViewerPageRequest> request;
  std::uint64_t serial = 0;
  h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = v.sides[index_of(side)];
    if (!s.open_request) return;
    request = s.open_request;
    // The new serial makes a task still running for the previous selection fail its check in
    // show_page_layout.
    serial = ++s.selection_counter;
    // A placeholder with an empty, non-null word list. Until the task reports back, copying text
    // finds nothing, while copying an image already works from `rect`.
    s.selection = SideSelection{
        {}, std::nullopt, std::make_shared<const std::vector<records::OcrWordBox>>(), serial, rect};
  });
  if (!request) return;
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.selection_label = QStringLiteral("Reading text…");
  r.selected_count = 0;
  r.table_selection = false;
  // A text drag keeps its preview rectangles until the result replaces them, which avoids a
  // flicker; an area has no line boxes to show.
  if (area) r.selection_rects.clear();
  view->assign(r);
  h.runtime->spawn(
      [h, request = std::move(*request), side, serial, drag = std::array{x0, y0, x1, y1}, area,
       rect] { load_selection_words_task(h, request, side, serial, drag, area, rect); });
}

void clear_side_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side) {
  h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = v.sides[index_of(side)];
    // With no selection left, a resolution still on its way is dropped. The counter only rises, so
    // a later selection cannot match an old serial.
    s.selection.reset();
    ++s.selection_counter;
  });
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  r.selected_count = 0;
  r.has_selection = false;
  r.table_selection = false;
  r.selection_rects.clear();
  view->assign(r);
}

// Decides under the lock what to copy and takes copies into `plan`, then does the clipboard, toast
// and database work after the lock is released. A kind that is unknown, or "table" without a
// table, falls back to plain text when words are selected.
void on_copy_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                       const QString& kind_text) {
  const std::string kind = kind_text.toStdString();
  struct Plan {
    enum { kNothing, kText, kQuote, kTable, kAppend, kImage } what = kNothing;
    std::string text;
    Table table;
    ViewerPageRequest request;
    std::string section;
    records::NormRect rect{};
    float dpi = 0;
  } plan;
  h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = v.sides[index_of(side)];
    if (!s.selection) return;
    const SideSelection& sel = *s.selection;
    const auto text = [&] {
      return sel.words ? layout::region_text_lines(*sel.words, sel.word_indices) : std::string();
    };
    if (kind == "image") {
      if (!s.open_request) return;
      // Zero means the side has no rendered page to take the size from.
      const float width = s.rendered ? s.rendered->page_width_pts : 0;
      const float height = s.rendered ? s.rendered->page_height_pts : 0;
      plan = {Plan::kImage,
              {},
              {},
              *s.open_request,
              {},
              sel.rect,
              selection_image_dpi(sel.rect, width, height)};
    } else if (kind == "quote" && !sel.word_indices.empty() && s.open_request) {
      plan = {Plan::kQuote, text(), {}, *s.open_request, section_of_selection(s)};
    } else if (kind == "table" && sel.table) {
      // Held once for both sides, so rows from the other side can be appended later.
      v.copied_table = *sel.table;
      plan = {Plan::kTable, {}, v.copied_table, {}, {}};
    } else if (kind == "table_append" && sel.table) {
      Table rows = *sel.table;
      // A repeated heading row is dropped: 3 rows held plus 4 new ones with the same first row
      // make 6. The match must be exact in every cell, and a table of one row is kept whole.
      if (!v.copied_table.empty() && rows.size() > 1 && rows.front() == v.copied_table.front())
        rows.erase(rows.begin());
      v.copied_table.insert(v.copied_table.end(), rows.begin(), rows.end());
      // The clipboard is replaced on each copy, so the whole collected table is written again, not
      // just the new rows.
      plan = {Plan::kAppend, {}, v.copied_table, {}, {}};
    } else if (!sel.word_indices.empty()) {
      plan = {Plan::kText, text(), {}, {}, {}};
    }
  });
  switch (plan.what) {
    case Plan::kNothing:
      window.show_toast(QStringLiteral("Nothing to copy here"));
      return;
    case Plan::kImage:
      copy_selection_image(h, plan.request, plan.rect, plan.dpi);
      return;
    case Plan::kText:
      copy_to_clipboard(window, {}, plan.text, "Copied text");
      return;
    case Plan::kQuote:
      // The citation is read off the UI thread; the clipboard is written on it.
      h.runtime->spawn([h, plan = std::move(plan)] {
        const std::string citation = h.lookup_db->with([&](marl_core::db::Connection& conn) {
          return marl_core::query::build_citation(
              conn, plan.request.file_id, plan.request.file_name,
              static_cast<std::uint32_t>(plan.request.page), plan.section);
        });
        post_to_window(h.window, [h, payload = marl_core::query::quote_with_citation(
                                         plan.text, citation)](ui::AppWindowApi& window) {
          if (window_on_ui_thread(h))
            copy_to_clipboard(window, {}, payload, "Copied quote with citation");
        });
      });
      return;
    case Plan::kTable:
    case Plan::kAppend: {
      // Written as HTML and as tab-separated text, so both rich and plain targets can take it.
      const layout::Table table = plan.table;
      auto written =
          clipboard::set_clipboard_html(layout::table_to_html(table), layout::table_to_tsv(table));
      if (!written) {
        window.show_toast(QString::fromStdString("Clipboard unavailable: " + written.error()));
        return;
      }
      // Both sides are told, because the copied table is shared between them.
      for (int each : {0, 1}) window.side(each)->write_table_copied(true);
      window.show_toast(
          plan.what == Plan::kTable
              ? QStringLiteral("Copied table — paste into a spreadsheet or document")
              : QStringLiteral("Appended to copied table (%1 rows total)").arg(table.size()));
      return;
    }
  }
}

// White space is collapsed before the cut, so line breaks and runs of spaces don't use up the 80
// characters.
std::string selection_search_text(std::string_view text) {
  return std::string(marl_core::text::first_chars_at_word(marl_core::text::collapse_white_space(text), 80));
}

void on_search_for_selection(const ControllerHandle& h, ui::AppWindowApi& window, int side) {
  const auto text = h.viewer->with([&](const ViewerState& v) -> std::optional<std::string> {
    const ViewerSideState& s = v.sides[index_of(side)];
    if (!s.selection || !s.selection->words) return std::nullopt;
    return layout::region_text_lines(*s.selection->words, s.selection->word_indices);
  });
  if (!text) return;
  const QString query = QString::fromStdString(selection_search_text(*text));
  // Returns before the scope is cleared, so a selection without text leaves the current search as
  // it was.
  if (query.isEmpty()) return;
  on_clear_scope(h, window);
  // The field counts its cursor in UTF-16 units.
  window.run_search_input_update(query, static_cast<int>(query.size()),
                                 static_cast<int>(query.size()), true);
}

void on_float_page(const ControllerHandle& h, ui::AppWindowApi& window, int side, float x, float y,
                   float width, float height) {
  const bool finite =
      std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
  const bool selected = h.viewer->with([&](const ViewerState& v) {
    const ViewerSideState& s = v.sides[index_of(side)];
    return s.open_request.has_value() && s.selection.has_value();
  });
  if (!finite || !selected) window.show_toast(QStringLiteral("Nothing to float here"));
}

// Empty text leaves the clipboard alone. Success is silent; only a failure posts a toast, through
// the handle because no window is passed in.
void on_copy_text(const ControllerHandle& h, const QString& text) {
  if (text.isEmpty()) return;
  if (auto written = clipboard::set_clipboard_text(text.toStdString()); !written)
    post_toast(h, "Clipboard unavailable: " + written.error());
}

void install_selection_handlers(WindowCallbacks& cb, const ControllerHandle& h) {
  using Api = ui::AppWindowApi;
  cb.install(&Api::drag_text_selection, window_bound(h, on_drag_text_selection));
  cb.install(&Api::selection_made, window_bound(h, on_selection_made));
  cb.install(&Api::clear_selection, window_bound(h, clear_side_selection));
  cb.install(&Api::copy_selection, window_bound(h, on_copy_selection));
  cb.install(&Api::search_for_selection, window_bound(h, on_search_for_selection));
  cb.install(&Api::copy_text, handle_only(h, on_copy_text));
  if (h.window) {
    // The window keeps no engine state alive through its hit test: the
    // viewer state is held weakly.
    h.window->set_hit_test_handler([viewer = std::weak_ptr(h.viewer)](int side, float x, float y) {
      // Once the viewer state is gone, the answer is simply no hit.
      const auto held = viewer.lock();
      return held && hit_test_words(*held, side, x, y);
    });
  }
}

}  // namespace marlpdf::controller::stage
