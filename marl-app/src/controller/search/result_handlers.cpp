/*
 * Carries out the window's actions on result cards and on the search scope. The handlers that need
 * a hit look it up in the stored search state inside `with`, take a copy or an id out, and only
 * then call the viewer, the scope or the window. Card changes edit the sets of folded and expanded
 * files and rebuild the cards from the same hits. Stepping follows the list that
 * listed_hit_positions derives from those sets, so folding or expanding a card also changes where
 * the next step lands.
 */
#include "controller/search/result_handlers.h"

#include <optional>
#include <unordered_map>

#include "controller/core/toasts.h"
#include "controller/library/file_open.h"
#include "controller/library/library.h"
#include "controller/search/result_cards.h"
#include "controller/search/scope.h"
#include "controller/search/search_history.h"
#include "controller/search/search_publish.h"
#include "controller/viewer/viewer_open.h"
#include "paths/path_key.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace query = marl_core::query;

namespace {

// The full file id of the window's id: a stored hit's, else the id itself.
std::int64_t full_file_id(const SearchState& s, int ui_id) {
  for (const auto& hit : s.hits)
    if (same_file(hit.file_id, ui_id)) return hit.file_id;
  // Going through uint32 fills the upper half with zeros: -2 becomes 4294967294, where a direct
  // cast would keep it at -2.
  return static_cast<std::int64_t>(static_cast<std::uint32_t>(ui_id));
}

void open_hit(const ControllerHandle& h, ui::AppWindowApi& window, const query::SearchHit& hit) {
  open_result_in_viewer(h, window, hit);
  library::update_library_entry(h, window, hit.path.path);
  record_search_history_task(h);
}

// Changes the card state of a listed file and rebuilds the cards; nothing
// for a file no hit has.
template <typename Change>
void change_card(const ControllerHandle& h, ui::AppWindowApi& window, int ui_id, Change change) {
  // The change and the rebuild happen in one `with` call, so the new cards already show the
  // change. An empty optional means no hit has the file, and the window's rows are then left
  // alone.
  auto cards = h.search->with([&](SearchState& s) -> std::optional<std::vector<ui::CardRow>> {
    for (const auto& hit : s.hits) {
      if (!same_file(hit.file_id, ui_id)) continue;
      // Passes the hit's own 64-bit id, because the card sets are looked up by full ids, not by
      // the window's 32 bits.
      change(s, hit.file_id);
      return cards_of(s);
    }
    return std::nullopt;
  });
  if (cards) window.result_cards()->set_rows(std::move(*cards));
}

}  // namespace

void on_search_in_hit_pdf(const ControllerHandle& h, ui::AppWindowApi& window, int file_id) {
  const std::int64_t id =
      h.search->with([&](const SearchState& s) { return full_file_id(s, file_id); });
  if (auto pdf = search_ux::find_pdf_scope(h, id)) search_ux::set_search_scope(h, window, *pdf);
}

void on_search_in_hit_folder(const ControllerHandle& h, ui::AppWindowApi& window, int file_id) {
  const std::int64_t id =
      h.search->with([&](const SearchState& s) { return full_file_id(s, file_id); });
  auto pdf = search_ux::find_pdf_scope(h, id);
  if (!pdf) return;
  const std::filesystem::path folder = pdf->path.parent_path();
  // A path that is only a file name has an empty parent, which gives no folder to search. A PDF at
  // the root passes, since the parent of "/b.pdf" is "/".
  if (folder.empty()) return;
  search_ux::set_search_scope(h, window, search_ux::folder_scope_from_path(folder));
}

void on_clear_scope(const ControllerHandle& h, ui::AppWindowApi& window) {
  search_ux::set_search_scope(h, window, std::nullopt);
}

void on_search_in_open_pdf(const ControllerHandle& h, ui::AppWindowApi& window) {
  const auto open = take_viewer_side_page(h, active_viewer_side(window));
  // Returning here leaves the earlier scope in force.
  if (!open) {
    window.show_toast(QStringLiteral("Open a PDF first, then search inside it"));
    return;
  }
  search_ux::set_search_scope(
      h, window,
      search_ux::PdfScope{open->file_name, open->path,
                          marl_core::paths::make_path_key(open->path).key, open->file_id});
}

void on_search_in_folder(const ControllerHandle& h, const std::shared_ptr<FolderPicker>& picker) {
  search_ux::search_in_folder_task(h, picker);
}

void on_open_page_hit(const ControllerHandle& h, ui::AppWindowApi& window, int file_id, int page) {
  // Returns a copy of the hit, so opening it does not depend on the stored list staying as it is.
  auto hit = h.search->with([&](const SearchState& s) -> std::optional<query::SearchHit> {
    for (const auto& candidate : s.hits)
      if (same_file(candidate.file_id, file_id) && candidate.page_num == page) return candidate;
    return std::nullopt;
  });
  if (hit) open_hit(h, window, *hit);
}

// Groups the positions by file, then joins the groups. Hits of files 1 2 1 1 1 2 give file 1 the
// positions 0 2 3 4 and file 2 the positions 1 5, so the result is 0 2 3 4 1 5. With Articles and
// nothing expanded, position 4 is cut.
std::vector<std::size_t> listed_hit_positions(const SearchState& s) {
  const bool articles = s.search_profile == marl_core::appdata::SearchProfile::Articles;
  // Keeps the order of first hits, which the unordered map cannot.
  std::vector<std::int64_t> files;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> rows_of;
  for (std::size_t i = 0; i < s.hits.size(); ++i) {
    auto [it, added] = rows_of.try_emplace(s.hits[i].file_id);
    if (added) files.push_back(s.hits[i].file_id);
    it->second.push_back(i);
  }
  std::vector<std::size_t> listed;
  for (std::int64_t file : files) {
    if (s.collapsed_cards.contains(file)) continue;
    const auto& rows = rows_of[file];
    std::size_t count = rows.size();
    // The minimum keeps the end iterator below within `rows` for a card with fewer rows than the
    // limit.
    if (articles && !s.expanded_cards.contains(file)) count = std::min(count, kArticlesListedRows);
    listed.insert(listed.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return listed;
}

void on_step_match(const ControllerHandle& h, ui::AppWindowApi& window, int step) {
  const auto shown = take_viewer_side_page(h, active_viewer_side(window));
  auto hit = h.search->with([&](const SearchState& s) -> std::optional<query::SearchHit> {
    const std::vector<std::size_t> listed = listed_hit_positions(s);
    if (listed.empty()) return std::nullopt;
    // The target when the page on show is not a listed row, for example because its card is
    // folded. It is signed so that stepping back from row 0 gives -1, which the range check below
    // turns away.
    std::ptrdiff_t target = step < 1 ? static_cast<std::ptrdiff_t>(listed.size()) - 1 : 0;
    if (shown) {
      for (std::size_t row = 0; row < listed.size(); ++row) {
        const auto& candidate = s.hits[listed[row]];
        // Compares page references rather than bare file ids, so a page still waiting for its file
        // id can be found by its row.
        if (same_page_ref(page_ref_of(candidate), page_ref_of(*shown))) {
          target = static_cast<std::ptrdiff_t>(row) + step;
          break;
        }
      }
    }
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(listed.size())) return std::nullopt;
    return s.hits[listed[static_cast<std::size_t>(target)]];
  });
  if (hit) open_hit(h, window, *hit);
}

void on_expand_card(const ControllerHandle& h, ui::AppWindowApi& window, int file_id) {
  change_card(h, window, file_id,
              [](SearchState& s, std::int64_t id) { s.expanded_cards.insert(id); });
}

void on_toggle_file_locations(const ControllerHandle& h, ui::AppWindowApi& window, int file_id) {
  change_card(h, window, file_id, [](SearchState& s, std::int64_t id) {
    // `erase` returns how many ids it removed: 0 means the card was open, so it is folded now.
    if (!s.collapsed_cards.erase(id)) s.collapsed_cards.insert(id);
  });
}

}  // namespace marlpdf::controller
