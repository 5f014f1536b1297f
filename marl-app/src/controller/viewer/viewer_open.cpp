/*
 * Opens pages on the two viewer sides and keeps the file ids they hold in step with the index. An
 * open takes a request number, works out zoom and highlight terms, records the page in the viewer
 * state, updates the view and last starts the render through ViewerTasks. A file reference with a
 * negative id waits for one and is matched by path; when ids change, the state is altered first
 * and the views follow through a post to the window.
 */
#include "controller/viewer/viewer_open.h"

#include <algorithm>
#include <span>

#include "appdata/user_files.h"
#include "controller/core/file_ref.h"
#include "controller/core/ui_paths.h"
#include "controller/library/pin_list.h"
#include "controller/viewer/highlight_steps.h"
#include "indexer/indexer.h"
#include "query/highlight_terms.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"
#include "worker/protocol.h"

namespace marlpdf::controller {

namespace appdata = marl_core::appdata;

// A resolution of 0 asks for no pixels, so on_zoom_viewer_side finds any bitmap good enough once
// the page size is known.
SideZoom ViewerTasks::side_zoom(const ControllerHandle&, ui::AppWindowApi&, int, float) {
  return {};
}

void ViewerTasks::start_render(const ControllerHandle&, RenderPageJob) {}

namespace {

bool same_term(std::string_view a, std::string_view b, bool case_sensitive) {
  if (case_sensitive) return a == b;
  return marl_core::text::to_lower(a) == marl_core::text::to_lower(b);
}

bool contains_term(const std::vector<std::string>& list, std::string_view term,
                   bool case_sensitive) {
  for (const auto& entry : list)
    if (same_term(entry, term, case_sensitive)) return true;
  return false;
}

// The terms as they fit in one render request, cut at whole terms: the
// snippet's terms are kept first, then the others in their order; a term
// that no longer fits is left out. The kept terms stay in their order.
std::vector<std::string> fit_render_terms(std::vector<std::string> terms,
                                          const std::vector<std::string>& snippet_terms,
                                          bool case_sensitive) {
  namespace request = marl_core::worker::request;
  // Sizes are counted in bytes, not characters, to match the limit.
  std::size_t total = 0;
  for (const auto& term : terms) total += term.size();
  if (total <= request::kMaxRenderTermsBytes) return terms;

  std::vector<bool> keep(terms.size(), false);
  std::size_t room = request::kMaxRenderTermsBytes;
  // One pass over the terms that takes either those found in the snippet or the rest. Both passes
  // draw on the same room, so the order of the two calls below decides which terms win.
  const auto take = [&](bool from_snippet) {
    for (std::size_t i = 0; i < terms.size(); ++i) {
      if (keep[i] || contains_term(snippet_terms, terms[i], case_sensitive) != from_snippet)
        continue;
      // Skips this term but goes on, so a shorter one may still fit. With 10 bytes of room and
      // terms of 6, 7 and 3 bytes, the first and the third are kept.
      if (terms[i].size() > room) continue;
      room -= terms[i].size();
      keep[i] = true;
    }
  };
  take(true);
  take(false);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < terms.size(); ++i)
    if (keep[i]) out.push_back(std::move(terms[i]));
  return out;
}

}  // namespace

bool is_not_prefix_of_longer_term(const std::vector<std::string>& snippet_terms,
                                  bool case_sensitive, std::string_view term) {
  const std::string lower_term = case_sensitive ? std::string() : marl_core::text::to_lower(term);
  for (const auto& longer : snippet_terms) {
    // An equally long term is passed over, so a term that is itself in the snippet does not rule
    // itself out.
    if (longer.size() <= term.size()) continue;
    if (case_sensitive) {
      if (std::string_view(longer).starts_with(term)) return false;
    } else if (marl_core::text::to_lower(longer).starts_with(lower_term)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> page_highlight_terms(std::string_view query,
                                              const std::vector<std::string>& published,
                                              const std::vector<std::string>& snippet_terms,
                                              bool case_sensitive) {
  // For the query "volt", the published term "ripple" and the snippet term "voltage", the list
  // grows to volt, ripple; "volt" is dropped because "voltage" begins with it; then "voltage" is
  // added, giving ripple, voltage.
  std::vector<std::string> terms = marl_core::query::query_highlight_terms(query);
  for (const auto& term : published)
    if (!contains_term(terms, term, case_sensitive)) terms.push_back(term);
  // Runs before the snippet's terms are added, while the list holds just query and published
  // terms.
  std::erase_if(terms, [&](const std::string& term) {
    return !is_not_prefix_of_longer_term(snippet_terms, case_sensitive, term);
  });
  for (const auto& term : snippet_terms)
    if (!contains_term(terms, term, case_sensitive)) terms.push_back(term);
  return fit_render_terms(std::move(terms), snippet_terms, case_sensitive);
}

bool render_key_differs(const RenderKey& a, const RenderKey& b) {
  // The path goes through the indexer's own comparison, as a list of one, rather than through
  // operator==.
  if (!marl_core::indexer::same_path_list(std::span(&a.path, 1), std::span(&b.path, 1)))
    return true;
  if (a.page != b.page || a.resolution != b.resolution || a.figure != b.figure) return true;
  if (a.terms != b.terms) return true;
  if (a.flag != b.flag) return true;
  return a.mtime_ns != b.mtime_ns || a.second_meta != b.second_meta;
}

namespace {

// Calls `change` with the id and path of each file reference of `s`.
template <typename Change>
void for_each_file_ref(ViewerSideState& s, Change change) {
  // The id is handed over by reference so that `change` can rewrite it in place. A new file
  // reference in ViewerSideState has to be added here, or it would keep a stale id after an index
  // reset.
  if (s.open_request) change(s.open_request->file_id, s.open_request->path);
  if (s.shown_page) change(s.shown_page->file.id, s.shown_page->file.path);
  if (s.outline) change(s.outline->file.id, s.outline->file.path);
  if (s.outline_request) change(s.outline_request->id, s.outline_request->path);
  change(s.words_key.page.file.id, s.words_key.page.file.path);
}

// The sides' views take the ids of their open pages. UI thread.
void post_side_file_ids(const ControllerHandle& h) {
  // The open page is read when the posted call runs, not when it is posted, so the view gets the
  // id that is current by then.
  ui::post_to_window(h.window, [h](ui::AppWindowApi& window) {
    for (int side : {0, 1}) {
      const auto open = take_viewer_side_page(h, side);
      if (!open) continue;
      window.side(side)->write_file_id(
          open->file_id < 0 ? -1 : static_cast<int>(static_cast<std::uint32_t>(open->file_id)));
    }
  });
}

}  // namespace

void forget_viewer_file_ids(const ControllerHandle& h) {
  // Any negative id counts as waiting, and the path is left as it is, since give_viewer_file_id
  // finds the reference by it.
  h.viewer->with([](ViewerState& v) {
    for (ViewerSideState& s : v.sides)
      for_each_file_ref(s, [](std::int64_t& id, const std::filesystem::path&) { id = -1; });
  });
  post_side_file_ids(h);
}

void give_viewer_file_id(const ControllerHandle& h, const std::filesystem::path& path,
                         std::int64_t id) {
  const bool changed = h.viewer->with([&](ViewerState& v) {
    bool any = false;
    for (ViewerSideState& s : v.sides) {
      for_each_file_ref(s, [&](std::int64_t& ref_id, const std::filesystem::path& ref_path) {
        // A reference that already has an id keeps it, and the path must match exactly. Both sides
        // are visited, so one file open on both gets its id in both places.
        if (ref_id >= 0 || ref_path != path) return;
        ref_id = id;
        any = true;
      });
    }
    return any;
  });
  // Without a change there is nothing for the views to follow, so no call is posted.
  if (changed) post_side_file_ids(h);
}

void give_viewer_file_ids_from_hits(const ControllerHandle& h,
                                    const std::vector<marl_core::query::SearchHit>& hits) {
  for (int side : {0, 1}) {
    const auto open = take_viewer_side_page(h, side);
    // Skips an empty side and one whose open page already has its id.
    if (!open || open->file_id >= 0) continue;
    for (const auto& hit : hits) {
      if (!same_file_ref(file_ref_of(hit), file_ref_of(*open))) continue;
      give_viewer_file_id(h, open->path, hit.file_id);
      // The first matching hit settles the side; further hits may be other pages of the same file.
      break;
    }
  }
}

void resolve_waiting_files_after_scan(const ControllerHandle& h) {
  // May stay empty; the call below is still made, because pins can be waiting too.
  std::vector<std::filesystem::path> sides;
  for (int side : {0, 1}) {
    const auto open = take_viewer_side_page(h, side);
    if (open && open->file_id < 0) sides.push_back(open->path);
  }
  stage::resolve_pins_after_scan(h, std::move(sides),
                          [h](const std::filesystem::path& path, std::int64_t id) {
                            give_viewer_file_id(h, path, id);
                          });
}

std::optional<ViewerPageRequest> take_viewer_side_page(const ControllerHandle& h, int side) {
  return h.viewer->with([side](const ViewerState& v) {
    return v.sides[SideRequests::side_index(side)].open_request;
  });
}

void open_page_in_viewer(const ControllerHandle& h, ui::AppWindowApi& window, int side,
                         const ViewerPageRequest& request) {
  side = static_cast<int>(SideRequests::side_index(side));
  // Taken before anything else, so that results of earlier renders for this side carry an older
  // number and can be told apart from this one.
  const std::uint64_t number = h.side_requests->next(side);

  // This is the size of the page shown until now, as the new page has not been measured yet; it is
  // 0 before the first one.
  const float long_side =
      h.viewer->with([side](const ViewerState& v) { return v.sides[side].page_long_side_pt; });
  const SideZoom zoom = h.viewer_tasks->side_zoom(h, window, side, long_side);

  bool case_sensitive = false;
  std::vector<std::string> terms = h.search->with([&](const SearchState& s) {
    case_sensitive = s.case_sensitive;
    // Stays empty when no hit is on this page, as when it is opened from the library; the query
    // and published terms then stand alone.
    std::vector<std::string> snippet_terms;
    for (const auto& hit : s.hits) {
      if (!same_page_ref(page_ref_of(hit), page_ref_of(request))) continue;
      snippet_terms = snippet_highlight_terms(hit.snippet);
      snippet_terms.insert(snippet_terms.end(), hit.value_texts.begin(), hit.value_texts.end());
      // The first hit on the page supplies the terms; later ones are not looked at.
      break;
    }
    return page_highlight_terms(s.query, s.highlight_terms, snippet_terms, s.case_sensitive);
  });

  bool page_changed = false;
  bool file_changed = false;
  bool other_file = false;
  h.viewer->with([&](ViewerState& v) {
    ViewerSideState& s = v.sides[side];
    // Compared before open_request is overwritten below; afterwards old and new would always be
    // equal.
    const bool same_file =
        s.open_request && same_file_ref(file_ref_of(*s.open_request), file_ref_of(request));
    other_file = !same_file;
    // The old request is read only when same_file holds, which implies that there is one.
    page_changed = !same_file || s.open_request->page != request.page;
    if (page_changed) {
      s.rendered.reset();
      s.words.reset();
      ++s.page_counter;
      // A selection (resolved or on its way) belongs to the page it was made on.
      s.selection.reset();
      ++s.selection_counter;
    }
    // A missing outline counts as a change too, so the contents panel is also reset when the same
    // file is opened again before its outline is there.
    file_changed = !s.outline || !same_file_ref(s.outline->file, file_ref_of(request)) || !same_file;
    if (file_changed) s.outline.reset();
    s.open_request = request;
    s.render_resolution = zoom.resolution;
  });

  ui::ViewerSideView* view = window.side(side);
  // Written back before the record is read again below, so the second update builds on the cleared
  // contents.
  if (file_changed) {
    ui::ViewerSideRecord r = view->record();
    r.contents_shown = false;
    r.has_outline = false;
    r.outline_rows.clear();
    r.subtitle.clear();
    r.contents_filter.clear();
    r.current_outline_index = -1;
    r.current_row = -1;
    view->assign(r);
  }

  const bool pinned = h.pins->with([&](const std::vector<PinRecord>& pins) {
    return std::ranges::any_of(pins, [&](const PinRecord& pin) { return pin_holds(pin, request); });
  });
  const bool favourite = h.library->with([&](const appdata::Library& lib) {
    for (const auto& path : lib.favourites)
      if (appdata::same_path_key(path, request.path)) return true;
    return false;
  });

  ui::ViewerSideRecord r = view->record();
  if (page_changed) {
    r.has_selection = false;
    r.table_selection = false;
    r.selected_count = 0;
    r.selection_rects.clear();
  }
  if (other_file) {
    // The page shown so far is another file's: it goes at once, and the side
    // says that its page is on the way.
    r.open = false;
    r.match_rects.clear();
    r.page_image = QImage();
    r.page_display_image = QImage();
  }
  // A failed render is tried again by opening its page anew.
  if (other_file || page_changed || r.render_failed) {
    // On a page change within the file, an open view stays open and shows no loading state, so the
    // old page remains until the new one arrives. Another file has just set `open` to false, so
    // the side shows as loading.
    r.loading = !r.open;
    r.render_failed = false;
  }
  // The view's id is an int, and every negative id becomes -1 there.
  r.file_id =
      request.file_id < 0 ? -1 : static_cast<int>(static_cast<std::uint32_t>(request.file_id));
  r.title = shown_name(request.file_name);
  r.page = request.page;
  r.pinned = pinned;
  r.favourite = favourite;
  view->assign(r);

  if (page_changed) stage::refresh_pins_model(h, window);

  // Comes last, when state and view already describe the new page. The job carries its own copy of
  // the request and the number taken at the start.
  h.viewer_tasks->start_render(
      h, RenderPageJob{request, std::move(terms), side, number, zoom, case_sensitive, false});
}

}  // namespace marlpdf::controller
