/*
 * Opens PDFs from search hits, from plain paths and from the library. A search hit already carries
 * all the viewer needs and goes to it directly. The other two first look in the database on a pool
 * task and then post a closure to the UI thread, which opens the file, shows the copy picker or
 * shows a toast. Only those closures touch the window.
 */
#include "controller/library/file_open.h"

#include "controller/core/toasts.h"
#include "controller/core/ui_post.h"
#include "controller/library/external_open.h"
#include "controller/library/library.h"
#include "controller/viewer/viewer_open.h"
#include "paths/path_key.h"
#include "query/files.h"
#include "query/parse.h"
#include "text/unicode.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace query = marl_core::query;
namespace text = marl_core::text;

namespace {

// Viewer snippets shorter than this many words find too many places.
constexpr std::size_t kViewerSnippetWords = 3;

}  // namespace

// Turns a hit's snippet into text the viewer can look for on the page, or nothing when fewer than
// three words remain. "pump status line…" gives "pump status line"; "pump status…" gives nothing.
std::optional<std::string> viewer_snippet_text(std::string_view snippet) {
  std::string plain;
  plain.reserve(snippet.size());
  for (std::size_t pos = 0; pos < snippet.size();) {
    // U+E000, U+E001 (EE 80 80/81) and U+2026 (E2 80 A6) are dropped.
    const std::string_view rest = snippet.substr(pos);
    if (rest.starts_with("\xEE\x80\x80") || rest.starts_with("\xEE\x80\x81") ||
        rest.starts_with("\xE2\x80\xA6")) {
      // Each of the three characters takes three bytes in UTF-8. All other bytes are copied one by
      // one, which keeps longer characters whole.
      pos += 3;
      continue;
    }
    plain.push_back(snippet[pos++]);
  }
  std::string collapsed = text::collapse_white_space(plain);
  // Words are counted as spaces plus one, which relies on the collapsed text having single spaces
  // and none at its ends.
  std::size_t words = collapsed.empty() ? 0 : 1;
  for (char c : collapsed) words += c == ' ' ? 1 : 0;
  if (words < kViewerSnippetWords) return std::nullopt;
  return collapsed;
}

ViewerPageRequest hit_page_request(const query::SearchHit& hit) {
  ViewerPageRequest request;
  request.path = hit.path.path;
  request.file_name = hit.file_name;
  request.file_id = hit.file_id;
  request.page = hit.page_num;
  // A hit in a figure is shown by its rectangle, any other by its text, so a request never carries
  // both.
  if (hit.figure)
    request.focus_rect = hit.figure->rect;
  else
    request.highlight_text = viewer_snippet_text(hit.snippet);
  return request;
}

void open_result_in_viewer(const ControllerHandle& h, ui::AppWindowApi& window,
                           const query::SearchHit& hit) {
  open_page_in_viewer(h, window, active_viewer_side(window), hit_page_request(hit));
}

void open_file_task(const ControllerHandle& h, std::filesystem::path path, std::uint32_t page,
                    bool reveal) {
  h.runtime->spawn([h, path = std::move(path), page, reveal] {
    // A failed lookup gives an empty list, which show_opened_file treats like a file without
    // copies, so the file still opens.
    std::vector<std::filesystem::path> copies = h.lookup_db->with(
        [&](marl_core::db::Connection& conn) -> std::vector<std::filesystem::path> {
          auto found = query::find_copies_of_path(conn, path);
          return found ? std::move(*found) : std::vector<std::filesystem::path>();
        });
    post_on_ui(h, [h, copies = std::move(copies), path, page, reveal](ui::AppWindowApi& window) {
      show_opened_file(h, window, copies, path, page, reveal);
    });
  });
}

void show_opened_file(const ControllerHandle& h, ui::AppWindowApi& window,
                      const std::vector<std::filesystem::path>& copies,
                      const std::filesystem::path& path, std::uint32_t page, bool reveal) {
  // One path or none leaves nothing to choose from, so the requested path is used, not the one
  // from the list.
  if (copies.size() < 2) {
    open_externally_or_reveal(h, window, path, page, reveal);
    return;
  }
  // Rows, page and reveal choice are written before the picker becomes visible, so it never
  // appears with those of an earlier file.
  window.duplicate_copies()->reset_rows(library::copy_picker_rows(copies));
  window.write_duplicate_page(page == 0 ? 1 : static_cast<int>(page));
  window.write_duplicate_reveal(reveal);
  window.write_duplicate_picker_visible(true);
}

void open_library_file_task(const ControllerHandle& h, std::filesystem::path path) {
  h.runtime->spawn([h, path = std::move(path)] {
    const std::string key = marl_core::paths::make_path_key(path).key;
    // A failed lookup reads as "not indexed".
    std::optional<query::FileByKey> found =
        h.search_db->with([&](marl_core::db::Connection& conn) -> std::optional<query::FileByKey> {
          // There are two layers here: the query may fail, and a query that worked may find no
          // row. Both end as an empty result.
          auto row = query::lookup_file_by_key(conn, key);
          return row ? *row : std::nullopt;
        });
    post_on_ui(h, [h, path, found](ui::AppWindowApi& window) {
      if (!found) {
        window.show_toast(QStringLiteral("That PDF is no longer in the index"));
        return;
      }
      ViewerPageRequest request;
      request.path = path;
      request.file_name = found->file_name;
      request.file_id = found->id;
      request.page = 1;
      // Reached only for an indexed file, so a missing one changes neither the viewer nor the
      // history.
      open_page_in_viewer(h, window, active_viewer_side(window), request);
      library::update_library_entry(h, window, path);
    });
  });
}

// Returns at once; the lookup and the opening follow in the task.
void spawn_open_file(const ControllerHandle& h, std::string path, std::uint32_t page, bool reveal) {
  open_file_task(h, std::filesystem::path(std::move(path)), page, reveal);
}

}  // namespace marlpdf::controller
