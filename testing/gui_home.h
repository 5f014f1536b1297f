#pragma once

// A temporary home for one test of the desktop application: the XDG folders
// and HOME point into a fresh folder, so settings.json, the index, the lock
// and the logs of the run are the test's own. A library folder is ready for
// generated PDFs. Header-only, like indexed_library.h, for tests that link
// the application's settings and index.
//
//   marl_testing::GuiHome home;
//   home.write_settings([](auto& s) { s.keep_in_tray = false; });
//   home.index_library();  // three PDFs, indexed through the real workers

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "appdata/app_dirs.h"
#include "appdata/settings.h"
#include "update/update_types.h"
#include "testing/indexed_library.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_testing {

class GuiHome {
 public:
  GuiHome() {
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.set("XDG_DATA_HOME", (dir_ / "data").string());
    // A desktop session's runtime folder. The instance lock lives in the
    // data folder, so each test has its own.
    std::filesystem::create_directories(dir_ / "run");
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    env_.set("XDG_RUNTIME_DIR", (dir_ / "run").string());
    // Nothing a test starts talks to the real update host or model hub: both
    // point at a closed loopback port unless the test serves them.
    env_.set("MARLPDF_UPDATE_HOST", "https://127.0.0.1:1");
    env_.set("MARLPDF_MODEL_HUB", "https://127.0.0.1:1");
    std::filesystem::create_directories(library());
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path library() const { return dir_ / "library"; }
  ScopedEnv& env() { return env_; }

  marl_core::appdata::AppDirs dirs() const {
    auto dirs = marl_core::appdata::resolve_app_dirs();
    if (!dirs) throw std::runtime_error("the test home has no application folders");
    return *dirs;
  }
  // The index, the log, the instance lock and the second-launch request.
  std::filesystem::path data_folder() const { return dirs().data_local; }
  std::filesystem::path gui_log_file() const { return marl_core::appdata::gui_log_path(dirs()); }
  std::string gui_log() const { return read_file_bytes(gui_log_file()); }

  // Writes settings.json: the library folder as the one indexed folder, the
  // first run completed by this version (no start-up notice), then `edit`
  // applied.
  void write_settings(const std::function<void(marl_core::appdata::AppSettings&)>& edit = {}) {
    marl_core::appdata::AppSettings settings;
    settings.roots = {library()};
    settings.first_run_completed = true;
    settings.last_version = std::string(marl_core::update::application_version);
    if (edit) edit(settings);
    if (auto saved = marl_core::appdata::save_settings(dirs(), settings); !saved)
      throw std::runtime_error(saved.error().message);
  }

  // Writes `pdfs` into the library folder and builds the application's own
  // index of it; returns the number of files indexed.
  std::int64_t index_library(const std::vector<LibraryPdf>& pdfs = three_pdf_library()) {
    return build_index(library(), marl_core::appdata::index_db_path(dirs()), pdfs);
  }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace marl_testing
