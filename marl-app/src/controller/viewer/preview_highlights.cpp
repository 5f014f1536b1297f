/*
 * Finds where a text sits on a page and brings that place to the front of the side's highlight
 * rectangles. load_preview_highlights_task reads the page's words, searches them for the request's
 * highlight_text and posts the box to the window. show_page_highlights then checks that the side
 * still shows that page, stores the box as its passage and updates the view's record.
 */
#include "controller/viewer/preview_highlights.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controller/viewer/page_words.h"
#include "layout/reading_order.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace layout = marl_core::layout;
namespace records = marl_core::records;
namespace text = marl_core::text;

namespace {

// The union of two boxes; a coordinate that is not a number gives way to
// the other (fmin and fmax do exactly that).
records::NormRect unite(const records::NormRect& a, const records::NormRect& b) {
  return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1),
          std::fmax(a.y1, b.y1)};
}

float clamp_unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Swapping comes first so that each pair is in order, and clamping keeps it so: x0 = 1.2 and x1 =
// -0.1 become 0 and 1.
records::NormRect ordered_on_page(records::NormRect r) {
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
  return {clamp_unit(r.x0), clamp_unit(r.y0), clamp_unit(r.x1), clamp_unit(r.y1)};
}

}  // namespace

// Drops what is not a word character and lower-cases the rest, so "Relay," and "relay" compare
// equal and a lone dash becomes empty.
std::string fold_case_for_match(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t pos = 0, len = 0; pos < word.size(); pos += len) {
    const char32_t ch = text::decode_at(word, pos, len);
    // Below U+00AA nothing beyond ASCII is a letter or digit; from U+00AA to
    // U+00BF the kept characters (ª, ², µ, º, ½ …) stay as they are.
    if (!text::is_word_char(ch)) continue;
    if (ch >= 0x80 && ch <= 0xBF)
      text::append_utf8(out, ch);
    else
      text::append_lower(out, ch);
  }
  return out;
}

std::optional<records::NormRect> locate_text_on_page(const std::vector<records::OcrWordBox>& words,
                                                     std::string_view snippet) {
  std::vector<std::string> wanted;
  for (const std::string_view piece : text::split_white_space(snippet)) {
    std::string folded = fold_case_for_match(piece);
    // Counted in characters, not bytes: a lone "é" is dropped although it takes two bytes.
    if (text::char_count(folded) >= 2) wanted.push_back(std::move(folded));
  }
  // The words as the stored text reads them: the parts of a word hyphenated
  // at a line end are one word, which spans both boxes.
  const std::vector<layout::ReadWord> read = layout::read_words(words);
  const std::size_t n = read.size();
  if (wanted.size() < 2 || n == 0) return std::nullopt;

  std::vector<std::string> page(n);
  for (std::size_t i = 0; i < n; ++i) page[i] = fold_case_for_match(read[i].text);

  // Twice the wanted words, but at most 16 and never more than the page has: 5 wanted words give
  // 10, 12 give 16. As window <= n, the search below runs at least once.
  const std::size_t window = std::min<std::size_t>(16, std::min(2 * wanted.size(), n));
  const std::size_t required = wanted.size() > 3 ? 3 : 2;
  std::size_t best_hits = 0, best_first = 0, best_last = 0;
  for (std::size_t o = 0; o + window <= n; ++o) {
    std::size_t hits = 0, first = window, last = 0;
    for (const std::string& query_word : wanted) {
      // A wanted word adds at most one hit, from its first place in the window; the order of the
      // words is not compared.
      for (std::size_t i = 0; i < window; ++i) {
        if (page[o + i] != query_word) continue;
        ++hits;
        first = std::min(first, i);
        last = std::max(last, i);
        break;
      }
    }
    // The strict comparison keeps the earliest of equally good windows.
    if (hits >= required && hits > best_hits) {
      best_hits = hits;
      // first and last trim the window to the words that matched. For the page "the old relay
      // opens" and the text "relay opens", the window is 4 with first = 2 and last = 3, so the box
      // leaves out "the old".
      best_first = o + first;
      best_last = o + last;
    }
  }
  if (best_hits == 0) return std::nullopt;
  const std::size_t first_box = read[best_first].first;
  // A word joined from several boxes covers count of them from first on, so its last box is at
  // first + count - 1.
  const std::size_t last_box = read[best_last].first + read[best_last].count - 1;
  if (first_box == last_box) return words[first_box].rect;
  records::NormRect box = words[first_box].rect;
  // Boxes between the matches are included, so a passage over two lines gives one rectangle around
  // both.
  for (std::size_t i = first_box + 1; i <= last_box; ++i) box = unite(box, words[i].rect);
  return ordered_on_page(box);
}

void load_preview_highlights_task(const ControllerHandle& h, int side, std::uint64_t number,
                                  ViewerPageRequest request) {
  if (h.side_requests->current(side) != number) return;
  // The words are read even when no search follows, because read_page_words also keeps them on the
  // side for other uses.
  const stage::PageWords words = stage::read_page_words(h, side, request);
  if (request.focus_rect || !request.highlight_text) return;
  const auto found = locate_text_on_page(*words, *request.highlight_text);
  if (!found) return;
  ui::post_to_window(h.window, [h, side, page = page_ref_of(request),
                                rect = *found](ui::AppWindowApi& window) {
    show_page_highlights(h, window, side, page, rect);
  });
}

void show_page_highlights(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                          const PageRef& page, const records::NormRect& rect) {
  const bool shown = h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = v.sides[SideRequests::side_index(side)];
    // The side may have moved to another page since the search began; then neither its passage nor
    // its rectangles may change.
    if (!s.shown_page || !same_page_ref(*s.shown_page, page)) return false;
    s.passage = rect;
    return true;
  });
  if (!shown) return;
  ui::ViewerSideView* view = window.side(side);
  ui::ViewerSideRecord r = view->record();
  std::vector<records::NormRect> rects;
  rects.reserve(r.match_rects.size() + 1);
  // The record holds position and size, while the overlap test needs corners: x = 0.1 with w = 0.3
  // becomes x0 = 0.1 and x1 = 0.4.
  for (const ui::HighlightRect& m : r.match_rects)
    rects.push_back({m.x, m.y, m.x + m.w, m.y + m.h});
  const std::vector<records::NormRect> before = rects;
  // The passage is already stored at this point, also when the rectangles need no change.
  if (!bring_rect_to_front(rects, rect)) return;
  // The rectangles keep their own values: only their order changes, or the
  // located box is put in front.
  if (rects.size() > before.size()) {
    r.match_rects.insert(r.match_rects.begin(),
                         {rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0});
  } else {
    // The search finds the exact old index: an equal rectangle further ahead would have been the
    // one moved. With moved = 2, the order a, b, c becomes c, a, b.
    const auto moved = std::find(before.begin(), before.end(), rects.front()) - before.begin();
    std::rotate(r.match_rects.begin(), r.match_rects.begin() + moved,
                r.match_rects.begin() + moved + 1);
  }
  ++r.current_match;
  view->assign(r);
}

// Returns whether the list changed. The first rectangle that overlaps rect, or only shares an edge
// with it, moves to the front and the others keep their order; if none does, rect itself is
// inserted, also into an empty list.
bool bring_rect_to_front(std::vector<records::NormRect>& rects, const records::NormRect& rect) {
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const auto& e = rects[i];
    if (e.x0 <= rect.x1 && e.x1 >= rect.x0 && e.y0 <= rect.y1 && e.y1 >= rect.y0) {
      if (i == 0) return false;
      std::rotate(rects.begin(), rects.begin() + static_cast<std::ptrdiff_t>(i),
                  rects.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return true;
    }
  }
  rects.insert(rects.begin(), rect);
  return true;
}

}  // namespace marlpdf::controller
