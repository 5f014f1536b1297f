#pragma once

// The focused match of a page opened from a hit: the passage the hit was
// found for, looked up among the page's words and put in front of the
// side's match rectangles, so the viewer scrolls to it and marks it first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/core/handle.h"
#include "records/records.h"

namespace marlpdf::ui {
class AppWindowApi;
}

namespace marlpdf::controller {

// A word as the passage lookup compares it: letters and digits only (ASCII,
// and the alphabetic and numeric characters beyond), lower-cased with the
// full Unicode mapping; punctuation, symbols and spaces dropped. "Voltage,"
// and "voltage" fold alike, "3.3V" becomes "33v". Pure.
std::string fold_case_for_match(std::string_view word);

// The box of the run of page words that best matches `text`: the text's
// folded words of two or more characters (w of them) are looked for in
// every window of min(16, 2w, n) consecutive page words; a window needs 3
// of them (2 when w is at most 3), the one with the most wins, the earlier
// of equals. The result spans the window's first to last matched word,
// clamped to the page. None with fewer than two usable words, no page
// words or no qualifying window. Pure.
std::optional<marl_core::records::NormRect> locate_text_on_page(
    const std::vector<marl_core::records::OcrWordBox>& words, std::string_view text);

// Reads the words of `request`'s page and, when the request has a snippet
// text and no focus rectangle, puts the passage's box in front of the
// side's matches (show_page_highlights). Nothing once the side moved past
// request number `number`: pages stepped over read no words. Blocking: call
// on the controller's pool.
void load_preview_highlights_task(const ControllerHandle& h, int side, std::uint64_t number,
                                  ViewerPageRequest request);

// Moves the match touching `rect` to the front of the side's match
// rectangles, or puts `rect` there, and raises current_match when the
// front changed; keeps `rect` as the side's passage, which a re-render of
// the same page puts in front again. Nothing once the side shows another
// file or page. UI thread.
void show_page_highlights(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                          const PageRef& page, const marl_core::records::NormRect& rect);

// Moves the first match rectangle that touches `rect` to the front, or puts
// `rect` there when none does. False when the first rectangle already
// touches it (nothing changes).
bool bring_rect_to_front(std::vector<marl_core::records::NormRect>& rects,
                         const marl_core::records::NormRect& rect);

}  // namespace marlpdf::controller
