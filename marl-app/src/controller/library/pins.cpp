/*
 * Keeps the list of pinned pages and the two viewer sides in step with the window. Pin requests go
 * through pin_page, which turns a repeated pin into an unpin, while set_compare_mode fills or
 * empties side 1. The list and the viewer state are reached through `with` callbacks on the shared
 * handle, so values are copied out and acted on after the callback returns. A changed list is
 * first handed to a save task and then shown by refreshing the rows; when the last unpin ends
 * compare mode, set_compare_mode does that refresh.
 */
#include "controller/library/pins.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "appdata/user_files.h"
#include "controller/core/file_ref.h"
#include "controller/core/toasts.h"
#include "controller/core/window_callbacks.h"
#include "controller/library/library.h"
#include "controller/library/pin_list.h"
#include "controller/viewer/viewer_open.h"
#include "controller/viewer/viewer_render.h"
#include "runtime/logging.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::stage {

namespace appdata = marl_core::appdata;

namespace {

constexpr std::string_view kLogTarget = "marlpdf::controller::stage";
constexpr std::size_t kMaxLabelValues = 32;

int side_of(int side) { return side == 1 ? 1 : 0; }

// Bytes in the UTF-8 sequence that starts with `lead`; 1 for a byte that
// cannot start one (it then counts as one value of its own).
std::size_t sequence_length(unsigned char lead) {
  // Only the lead byte is judged. Stray continuation bytes (0x80 to 0xbf) and 0xc0 and 0xc1 fall
  // through to 1, and bytes above 0xf4 get 1 from the next test.
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc2) return 2;
  return 1;
}

ViewerPageRequest request_for(const PinRecord& pin) {
  ViewerPageRequest request;
  request.path = pin.path;
  request.file_name = pin.file_name;
  request.file_id = pin.file_id;
  request.page = static_cast<std::int32_t>(pin.page);
  return request;
}

void show_toast(ui::AppWindowApi& window, const std::string& text) {
  window.show_toast(QString::fromStdString(text));
}

}  // namespace

std::string file_stem_label(std::string_view display_name) {
  const std::filesystem::path name = std::filesystem::path(display_name).filename();
  const std::string last = name.string();
  if (last.empty()) return std::string(display_name);
  // Without this case the last dot, at index 1, would cut ".." down to ".".
  if (last == "..") return last;
  const std::size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return last;
  return last.substr(0, dot);
}

std::string cut_pin_label(std::string_view label) {
  std::size_t at = 0;
  std::size_t values = 0;
  while (at < label.size() && values < kMaxLabelValues) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(label[at]));
    // A sequence cut short by the end of the text counts its bytes singly.
    at += at + length <= label.size() ? length : 1;
    ++values;
  }
  // An exact fit gets no ellipsis: 32 one-byte letters leave `at` at 32, the size. With 31 letters
  // and two 4-byte emoji, the loop stops at byte 35 of 39, so the second emoji is replaced by the
  // ellipsis.
  if (at >= label.size()) return std::string(label);
  return std::string(label.substr(0, at)) + "\u2026";
}

std::string pin_label(const ControllerHandle& h, const ViewerPageRequest& request) {
  // The title is returned as a copy, so it stays valid if the outline is replaced after the
  // callback. A matching outline with no entry for the page does not end the search; the other
  // side is still tried.
  const std::optional<std::string> title = h.viewer->with([&](const ViewerState& v) {
    std::optional<std::string> found;
    for (const ViewerSideState& side : v.sides) {
      if (!side.outline || !same_file_ref(side.outline->file, file_ref_of(request))) continue;
      const auto entry =
          outline_entry_for_page(side.outline->entries, static_cast<std::uint32_t>(request.page));
      if (entry) {
        found = side.outline->entries[*entry].title;
        break;
      }
    }
    return found;
  });
  return cut_pin_label(title ? *title : file_stem_label(request.file_name));
}

void pin_page(const ControllerHandle& h, ui::AppWindowApi& window,
              const ViewerPageRequest& request) {
  // Only the row and the count leave the callback, because unpin_page below enters the pin list
  // again.
  const auto [existing, count] = h.pins->with([&](const std::vector<PinRecord>& pins) {
    std::optional<int> row;
    for (std::size_t i = 0; i < pins.size(); ++i)
      if (pin_holds(pins[i], request)) row = static_cast<int>(i);
    return std::pair{row, pins.size()};
  });
  if (existing) {
    unpin_page(h, window, *existing);
    return;
  }
  // Checked after the toggle, so that a page already pinned can still be unpinned when the list is
  // full.
  if (count >= kMaxPins) {
    show_toast(window, "Up to 8 pages can be pinned \u2014 unpin one first");
    return;
  }
  const std::string label = pin_label(h, request);
  const PinRecord pin{request.path, request.file_name, label, request.file_id,
                      static_cast<std::uint32_t>(request.page)};
  h.pins->with([&](std::vector<PinRecord>& pins) { pins.push_back(pin); });
  save_pins_task(h, pin);
  refresh_pins_model(h, window);
}

void unpin_page(const ControllerHandle& h, ui::AppWindowApi& window, int row) {
  if (row < 0) return;
  // The range check and the erase share one callback, so the row cannot go stale between them. The
  // result is the number of pins left, or nothing for a bad row, which then causes no save.
  const std::optional<std::size_t> left =
      h.pins->with([&](std::vector<PinRecord>& pins) -> std::optional<std::size_t> {
        if (static_cast<std::size_t>(row) >= pins.size()) return std::nullopt;
        pins.erase(pins.begin() + row);
        return pins.size();
      });
  if (!left) return;
  save_pins_task(h);
  if (*left == 0 && window.compare_mode()) {
    set_compare_mode(h, window, false);
    return;
  }
  refresh_pins_model(h, window);
}

void set_compare_mode(const ControllerHandle& h, ui::AppWindowApi& window, bool on) {
  if (on) {
    const std::optional<ViewerPageRequest> left = take_viewer_side_page(h, 0);
    std::optional<ViewerPageRequest> right =
        h.pins->with([&](const std::vector<PinRecord>& pins) -> std::optional<ViewerPageRequest> {
          for (const PinRecord& pin : pins)
            if (!left || !pin_holds(pin, *left)) return request_for(pin);
          if (!pins.empty()) return request_for(pins.front());
          return std::nullopt;
        });
    // Reached only with an empty pin list. The copy drops the highlights and the focus rectangle,
    // so side 1 shows the plain page.
    if (!right && left) {
      right = *left;
      right->highlight_words.reset();
      right->highlight_text.reset();
      right->focus_rect.reset();
    }
    // Leaves before the first write to the window, so the mode and the active side stay as they
    // were.
    if (!right) return;
    window.write_compare_mode(true);
    window.write_active_side(1);
    open_page_in_viewer(h, window, 1, *right);
    refresh_pins_model(h, window);
    return;
  }

  window.write_compare_mode(false);
  window.write_active_side(0);
  // Moves side 1 to a newer request number, so a render still running for it counts as outdated
  // when it finishes.
  h.side_requests->next(1);
  h.viewer->with([](ViewerState& v) {
    // A new empty side, with the counters carried on so that results
    // still on their way compare against newer numbers.
    ViewerSideState emptied;
    emptied.page_counter = v.sides[1].page_counter + 1;
    emptied.selection_counter = v.sides[1].selection_counter + 1;
    v.sides[1] = std::move(emptied);
  });
  ui::ViewerSideRecord empty;
  empty.page = 1;
  empty.page_count = 1;
  window.side(1)->assign(empty);
  refresh_pins_model(h, window);
}

void on_pin_viewer_page(const ControllerHandle& h, ui::AppWindowApi& window, int side) {
  if (auto request = take_viewer_side_page(h, side_of(side))) pin_page(h, window, *request);
}

void on_pin_from_menu(const ControllerHandle& h, ui::AppWindowApi& window, int file_id, int page) {
  // The window passes only the low 32 bits of a file id, so the request takes the full id from the
  // hit. For example, 21 can match the hit 21474836501 (5 * 2^32 + 21), and the pin keeps the
  // latter.
  std::optional<ViewerPageRequest> found =
      h.search->with([&](const SearchState& s) -> std::optional<ViewerPageRequest> {
        for (const auto& hit : s.hits) {
          if (!same_file(hit.file_id, file_id)) continue;
          ViewerPageRequest request;
          request.path = hit.path.path;
          request.file_name = hit.file_name;
          request.file_id = hit.file_id;
          return request;
        }
        return std::nullopt;
      });
  for (int side : {0, 1}) {
    if (found) break;
    auto shown = take_viewer_side_page(h, side);
    if (shown && ref_has_ui_id(file_ref_of(*shown), file_id)) {
      // Built afresh from the file's fields, so highlights belonging to the page on show are not
      // carried to the page being pinned.
      found = ViewerPageRequest{};
      found->path = shown->path;
      found->file_name = shown->file_name;
      found->file_id = shown->file_id;
    }
  }
  if (!found) return;
  found->page = page;
  pin_page(h, window, *found);
}

void on_unpin_page(const ControllerHandle& h, ui::AppWindowApi& window, int index) {
  unpin_page(h, window, index);
}

void on_open_pinned_page(const ControllerHandle& h, ui::AppWindowApi& window, int index, int side) {
  if (index < 0) return;
  const std::optional<ViewerPageRequest> request =
      h.pins->with([&](const std::vector<PinRecord>& pins) -> std::optional<ViewerPageRequest> {
        if (static_cast<std::size_t>(index) >= pins.size()) return std::nullopt;
        return request_for(pins[index]);
      });
  if (!request) return;
  const int target = side_of(side);
  // Writes the mode directly, since set_compare_mode would first open a page of its own choice on
  // side 1. Opening on side 0 leaves compare mode as it is.
  if (target == 1 && !window.compare_mode()) window.write_compare_mode(true);
  window.write_active_side(target);
  open_page_in_viewer(h, window, target, *request);
  library::update_library_entry(h, window, request->path);
  refresh_pins_model(h, window);
}

void on_set_compare_mode(const ControllerHandle& h, ui::AppWindowApi& window, bool on) {
  set_compare_mode(h, window, on);
}

void install_pin_handlers(WindowCallbacks& cb, const ControllerHandle& h) {
  using Api = ui::AppWindowApi;
  // The handle and the window are bound here; the remaining parameters of each handler come from
  // the window's callback and must match its arguments.
  cb.install(&Api::pin_viewer_page, window_bound(h, on_pin_viewer_page));
  cb.install(&Api::pin_from_menu, window_bound(h, on_pin_from_menu));
  cb.install(&Api::unpin_page, window_bound(h, on_unpin_page));
  cb.install(&Api::open_pinned_page, window_bound(h, on_open_pinned_page));
  cb.install(&Api::set_compare_mode, window_bound(h, on_set_compare_mode));
}

}  // namespace marlpdf::controller::stage
