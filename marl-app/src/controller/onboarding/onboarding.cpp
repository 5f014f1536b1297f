#include "controller/onboarding/onboarding.h"

#include <filesystem>
#include <vector>

#include "appdata/app_dirs.h"
#include "appdata/settings.h"
#include "controller/core/state.h"
#include "controller/settings/folders.h"
#include "controller/settings/settings_apply.h"
#include "controller/settings/settings_handlers.h"
#include "controller/updates/update_status.h"
#include "embed/catalogue.h"
#include "indexer/indexer.h"
#include "indexer/pass_embed.h"
#include "indexer/roots.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;

void on_toggle_candidate_folder(const ControllerHandle&, ui::AppWindowApi& window, int index,
                                bool ticked) {
  std::vector<ui::CandidateFolder> rows = window.candidate_folder_rows()->rows();
  if (index >= 0 && static_cast<std::size_t>(index) < rows.size())
    rows[static_cast<std::size_t>(index)].checked = ticked;
  window.candidate_folder_rows()->reset_rows(std::move(rows));
}

void on_start_indexing(const ControllerHandle& h, ui::AppWindowApi& window) {
  std::vector<fs::path> ticked;
  for (const ui::CandidateFolder& row : window.candidate_folder_rows()->rows())
    if (row.checked) ticked.push_back(row.folder);
  std::vector<fs::path> roots = marl_core::indexer::normalize_root_list(ticked);

  const bool meaning = window.onboarding_search_by_meaning();
  const bool updates = window.check_updates();
  const appdata::SearchProfile profile = window.search_profile() == 1
                                             ? appdata::SearchProfile::Articles
                                             : appdata::SearchProfile::Datasheets;

  // The next search uses the profile; none runs now.
  h.search->with([&](SearchState& s) { s.search_profile = profile; });

  const appdata::AppSettings applied = apply_settings(h, [&](appdata::AppSettings& s) {
    s.roots = std::move(roots);
    s.first_run_completed = true;
    s.semantic_enabled = meaning;
    s.check_updates = updates;
    s.search_profile = profile;
  });

  if (updates) spawn_update_check_thread(h, false);

  window.write_semantic_enabled(applied.semantic_enabled);
  window.write_semantic_model_ready(semantic_model_ready_for(h, applied));
  window.write_onboarding_visible(false);
  window.indexed_folder_rows()->set_rows(folder_rows(applied.roots));
  h.indexer->request_rescan();
}


}  // namespace marlpdf::controller
