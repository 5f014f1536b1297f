#pragma once

// settings.json: what the user chose once and expects to be remembered.
// Loaded once by the controller at start; the whole record is saved after
// every change.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/app_dirs.h"

namespace marl_core::appdata {

enum class Theme { System, Light, Dark };
enum class SearchProfile { Datasheets, Articles };

// Fields in file order. The initialisers are the whole-record defaults.
// Required keys: roots, first_run_completed, ocr_enabled, preview_visible,
// theme, max_results, match_filename, case_sensitive. Every other key takes
// its default when missing, except semantic_default_applied, which is then
// false so that the controller switches search by meaning on once.
struct AppSettings {
  std::vector<std::filesystem::path> roots;
  std::vector<std::filesystem::path> exclude_roots;
  bool first_run_completed = false;
  bool ocr_enabled = true;
  bool preview_visible = true;
  Theme theme = Theme::System;
  std::uint32_t max_results = 500;
  bool match_filename = false;
  bool case_sensitive = false;
  bool exact_words = false;
  bool show_mascot = true;
  bool show_tips = true;
  bool ocr_notice_dismissed = false;
  std::int64_t reindex_notice_version = 0;
  std::string last_version;
  bool semantic_enabled = true;
  bool semantic_default_applied = true;
  SearchProfile search_profile = SearchProfile::Datasheets;
  bool keep_in_tray = true;
  bool check_updates = true;
  bool install_prompt_declined = false;

  bool operator==(const AppSettings&) const = default;
};

std::filesystem::path settings_path(const AppDirs& dirs);  // config/settings.json

// Never fails: any problem gives AppSettings{} (see appdata/json_file.h for the
// NAME.bad copy of an unusable file). Of a file that loads, a folder to index
// that is not an absolute path is left out, and a max_results other than
// 250, 500 or 1000 becomes 500, each with a warning. Blocking file I/O.
AppSettings load_settings(const AppDirs& dirs);

// Writes all 21 keys through write_file_atomically. The folder lists keep every
// path byte for byte: one that is not valid UTF-8 is written in the bytes form
// of json_file::put_path_list, and load_settings reads it back.
std::expected<void, IoError> save_settings(const AppDirs& dirs, const AppSettings& settings);

// The exact bytes save_settings writes (for tests and diagnostics).
std::expected<std::string, IoError> settings_to_json(const AppSettings& settings);

}  // namespace marl_core::appdata
