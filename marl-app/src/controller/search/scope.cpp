#include "controller/search/scope.h"

#include <algorithm>
#include <variant>

#include "controller/core/file_ref.h"
#include "controller/core/toasts.h"
#include "controller/core/ui_paths.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "indexer/roots.h"
#include "paths/path_key.h"
#include "text/utf8.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::search_ux {

namespace idx = marl_core::indexer;

bool same_scope(const std::optional<SearchScope>& a, const std::optional<SearchScope>& b) {
  if (!a || !b) return !a && !b;
  if (a->index() != b->index()) return false;
  if (const auto* pa = std::get_if<PdfScope>(&*a)) {
    const auto& pb = std::get<PdfScope>(*b);
    // A scope taken from a side that waits for its file's id is the same
    // PDF as the card's scope of that file.
    return pa->name == pb.name && same_file_ref(FileRef{pa->file_id, pa->path},
                                                FileRef{pb.file_id, pb.path});
  }
  const auto& fa = std::get<FolderScope>(*a);
  const auto& fb = std::get<FolderScope>(*b);
  return fa.path_key == fb.path_key && fa.name == fb.name;
}

void set_search_scope(const ControllerHandle& h, ui::AppWindowApi& window,
                      std::optional<SearchScope> scope) {
  const bool changed = h.search->with([&](SearchState& s) {
    if (same_scope(s.scope, scope)) return false;
    s.scope = scope;
    bump_search_generation(h, s);
    return true;
  });
  if (!changed) {
    // The same PDF again, now with its id: a scope that waited for it takes
    // it, and starts no search.
    if (const auto* pdf = scope ? std::get_if<PdfScope>(&*scope) : nullptr)
      take_scope_file_id(h, pdf->path_key, pdf->file_id);
    return;
  }

  if (!scope) {
    window.write_scope_kind(0);
    window.write_scope_name(QString());
    window.write_scope_path(QString());
    window.write_scope_folder_path(QString());
    window.write_scope_file_id(-1);
  } else if (const auto* pdf = std::get_if<PdfScope>(&*scope)) {
    window.write_scope_kind(1);
    window.write_scope_name(shown_name(pdf->name));
    window.write_scope_path(shown_path(pdf->path));
    window.write_scope_folder_path(QString());
    // The window's int holds the low 32 bits; the search keeps the full id.
    window.write_scope_file_id(static_cast<int>(static_cast<std::uint32_t>(pdf->file_id)));
  } else {
    const auto& folder = std::get<FolderScope>(*scope);
    window.write_scope_kind(2);
    window.write_scope_name(shown_name(folder.name));
    window.write_scope_path(shown_path(folder.path));
    window.write_scope_folder_path(ui_path_text(folder.path));
    window.write_scope_file_id(-1);
  }
  send_search_trigger(h, kTriggerOptions);
}

std::optional<PdfScope> find_pdf_scope(const ControllerHandle& h, std::int64_t file_id) {
  auto from_hits = h.search->with([&](const SearchState& s) -> std::optional<PdfScope> {
    for (const auto& hit : s.hits)
      if (hit.file_id == file_id)
        return PdfScope{hit.file_name, hit.path.path, hit.path.key, file_id};
    return std::nullopt;
  });
  if (from_hits) return from_hits;
  return h.viewer->with([&](const ViewerState& v) -> std::optional<PdfScope> {
    for (const auto& side : v.sides) {
      const auto& open = side.open_request;
      if (open && ref_has_id(file_ref_of(*open), file_id))
        return PdfScope{open->file_name, open->path, marl_core::paths::make_path_key(open->path).key, file_id};
    }
    return std::nullopt;
  });
}

namespace {

// Gives the PDF scope the file id `id`: with a `path_key`, only a scope of
// that PDF that has no id; without one, any PDF scope. When it changed, the
// window's scope_file_id follows.
void set_scope_file_id(const ControllerHandle& h, const std::optional<std::string>& path_key,
                       std::int64_t id) {
  const bool changed = h.search->with([&](SearchState& s) {
    if (!s.scope) return false;
    auto* pdf = std::get_if<PdfScope>(&*s.scope);
    if (!pdf || pdf->file_id == id) return false;
    if (path_key && (pdf->file_id >= 0 || pdf->path_key != *path_key)) return false;
    pdf->file_id = id;
    return true;
  });
  if (!changed) return;
  ui::post_to_window(h.window, [id](ui::AppWindowApi& window) {
    if (window.scope_kind() != 1) return;
    window.write_scope_file_id(id < 0 ? -1 : static_cast<int>(static_cast<std::uint32_t>(id)));
  });
}

}  // namespace

void forget_scope_file_id(const ControllerHandle& h) { set_scope_file_id(h, std::nullopt, -1); }

void take_scope_file_id(const ControllerHandle& h, const std::string& path_key, std::int64_t id) {
  if (id >= 0) set_scope_file_id(h, path_key, id);
}

FolderScope folder_scope_from_path(const std::filesystem::path& folder) {
  // A last name that is not text would show with U+FFFD and could not be
  // told from its neighbours; the whole path can.
  const std::string last = idx::trim_trailing_separators(folder).filename().string();
  std::string name = marl_core::text::is_valid_utf8(last)
                         ? folder_name(folder)
                         : marl_core::paths::path_display_text(folder);
  return FolderScope{folder, marl_core::paths::make_path_key(folder).key, std::move(name)};
}


void search_in_folder_task(const ControllerHandle& h, std::shared_ptr<FolderPicker> picker) {
  // The checks use the settings as they are now, not as they may be when
  // the picker closes.
  const auto settings = read_current_settings(h);
  std::optional<std::filesystem::path> start;
  if (!settings.roots.empty()) start = settings.roots.front();
  picker->pick("Search in a folder", start,
               [h, settings](std::optional<std::filesystem::path> chosen) {
                 if (!chosen) return;
                 // A folder picked through a link is searched under the
                 // spelling its files are indexed by.
                 const auto roots = idx::normalize_root_list(settings.roots);
                 const auto folder = idx::spelled_under_roots(*chosen, roots);
                 if (!folder) {
                   post_toast(h, "That folder isn't one of your indexed folders");
                   return;
                 }
                 const auto record = marl_core::paths::make_path_key(*folder);
                 const auto excluded = idx::root_path_keys(settings.exclude_roots, roots);
                 if (std::ranges::any_of(excluded, [&](const auto& skipped) {
                       return marl_core::paths::path_key_has_prefix(record, skipped);
                     })) {
                   post_toast(h, "That folder is excluded from the index");
                   return;
                 }
                 set_scope_from_task(h, *folder);
               });
}

void set_scope_from_task(const ControllerHandle& h, const std::filesystem::path& folder) {
  if (ui::AppWindowApi* window = window_on_ui_thread(h))
    set_search_scope(h, *window, folder_scope_from_path(folder));
}

}  // namespace marlpdf::controller::search_ux
