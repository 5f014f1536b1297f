/*
 * Converts the settings record to and from settings.json. A load runs through
 * json_file::load_record, which hands the parsed value to map_settings: read_settings checks
 * presence and type, then keep_usable_values repairs values that are well-formed but unusable. A
 * failed check costs the whole record and gives the defaults, while a repair costs only the value
 * concerned. A save builds a new JSON object, serialises it and passes the text to the atomic
 * write. The member names and the theme and profile spellings must agree in both directions.
 */
#include "appdata/settings.h"

#include <algorithm>

#include "appdata/json_file.h"
#include "paths/folder_path.h"
#include "paths/path_key.h"
#include "runtime/logging.h"

namespace marl_core::appdata {
namespace {

using json_file::Json;

// The names used in the file ("System", "Light", "Dark"; "Datasheets",
// "Articles"); matched case-sensitively on load.
std::string_view theme_name(Theme t) {
  // Both the writer and read_theme take their spelling from here, so the two cannot drift apart.
  // System, and a value outside the enum, leave the switch and are written as "System".
  switch (t) {
    case Theme::Light:
      return "Light";
    case Theme::Dark:
      return "Dark";
    case Theme::System:
      break;
  }
  return "System";
}

std::string_view search_profile_name(SearchProfile p) {
  return p == SearchProfile::Articles ? "Articles" : "Datasheets";
}

bool read_theme(const Json& obj, Theme& out) {
  auto it = obj.find("theme");
  // The theme is a required member. The type check has to come before get_ref, which throws on a
  // value that is not a string.
  if (it == obj.end() || !it->is_string()) return false;
  const auto& s = it->get_ref<const std::string&>();
  // A theme added to the enum must be listed here too; otherwise a file saved with it is turned
  // down whole at the next load.
  for (Theme t : {Theme::System, Theme::Light, Theme::Dark}) {
    if (s == theme_name(t)) {
      out = t;
      return true;
    }
  }
  return false;
}

// Unlike the theme, this member may be absent, which means Datasheets. When present it must match
// exactly: "articles" in lower case fails the load instead of falling back.
bool read_profile(const Json& obj, SearchProfile& out) {
  auto it = obj.find("search_profile");
  if (it == obj.end()) {
    out = SearchProfile::Datasheets;
    return true;
  }
  if (!it->is_string()) return false;
  const auto& s = it->get_ref<const std::string&>();
  for (SearchProfile p : {SearchProfile::Datasheets, SearchProfile::Articles}) {
    if (s == search_profile_name(p)) {
      out = p;
      return true;
    }
  }
  return false;
}

bool read_settings(const Json& o, AppSettings& s) {
  using namespace json_file;
  // parse_strict accepts any JSON value, so a file holding just [] gets this far.
  if (!o.is_object()) return false;
  // The chain stops at the first member that does not fit, leaving `s` partly filled; load_record
  // then drops that record. std::nullopt, or true for a path list, marks a required member. A new
  // member needs a fallback value here, or existing files without it would lose all their
  // settings.
  return read_path_list(o, "roots", s.roots, true) &&
         read_path_list(o, "exclude_roots", s.exclude_roots, false) &&
         read_flag(o, "first_run_completed", s.first_run_completed, std::nullopt) &&
         read_flag(o, "ocr_enabled", s.ocr_enabled, std::nullopt) &&
         read_flag(o, "preview_visible", s.preview_visible, std::nullopt) &&
         read_theme(o, s.theme) && read_u32(o, "max_results", s.max_results, std::nullopt) &&
         read_flag(o, "match_filename", s.match_filename, std::nullopt) &&
         read_flag(o, "case_sensitive", s.case_sensitive, std::nullopt) &&
         read_flag(o, "exact_words", s.exact_words, false) &&
         read_flag(o, "show_mascot", s.show_mascot, true) &&
         read_flag(o, "show_tips", s.show_tips, true) &&
         read_flag(o, "ocr_notice_dismissed", s.ocr_notice_dismissed, false) &&
         read_i64(o, "reindex_notice_version", s.reindex_notice_version, 0) &&
         read_string(o, "last_version", s.last_version, std::string()) &&
         read_flag(o, "semantic_enabled", s.semantic_enabled, true) &&
         read_flag(o, "semantic_default_applied", s.semantic_default_applied, false) &&
         read_profile(o, s.search_profile) && read_flag(o, "keep_in_tray", s.keep_in_tray, true) &&
         read_flag(o, "check_updates", s.check_updates, true) &&
         read_flag(o, "install_prompt_declined", s.install_prompt_declined, false);
}

// The numbers of results the settings page offers; the default stands for
// any other (0 would show one result, and the page would show no choice).
constexpr std::uint32_t kResultChoices[] = {250, 500, 1000};

// A hand-edited file may give what the window never writes. A folder to
// index is an absolute path: a relative one (or "", ".") would index
// whichever folder the program was started in.
void keep_usable_values(AppSettings& s) {
  auto log = runtime::logger_for("marl_core::appdata");
  // Judged on the path as written, before the normal form is taken below.
  std::erase_if(s.roots, [&](const std::filesystem::path& root) {
    if (root.is_absolute()) return false;
    log->warn("the folder to index \"{}\" in settings.json is not an absolute path; it is left out",
              paths::path_display_text(root));
    return true;
  });
  // Each folder in its normal form, as the window adds them: a folder
  // written two ways by hand is then seen as one.
  for (auto* folders : {&s.roots, &s.exclude_roots})
    for (auto& folder : *folders) folder = paths::normal_folder_path(folder);
  // For example, 500 stays, while 300 is logged and replaced. Only the record in memory changes;
  // the file keeps 300 until the next save.
  if (std::ranges::find(kResultChoices, s.max_results) == std::end(kResultChoices)) {
    log->warn("max_results {} in settings.json is not one of 250, 500 and 1000; using {}",
              s.max_results, AppSettings{}.max_results);
    s.max_results = AppSettings{}.max_results;
  }
}

// False makes load_record keep the file as NAME.bad. Repaired values still return true, so one odd
// number does not cost the user's folders.
bool map_settings(const Json& o, AppSettings& s) {
  if (!read_settings(o, s)) return false;
  keep_usable_values(s);
  return true;
}

}  // namespace

std::filesystem::path settings_path(const AppDirs& dirs) { return dirs.config / "settings.json"; }

AppSettings load_settings(const AppDirs& dirs) {
  return json_file::load_record<AppSettings>(settings_path(dirs), {}, map_settings);
}

std::expected<std::string, IoError> settings_to_json(const AppSettings& s) {
  // Built from nothing, so a member the program does not know, added by hand, is gone after the
  // next save. The order of the assignments is the order in the file.
  Json o = Json::object();
  // Folder names that are not UTF-8 take the bytes form of put_path_list.
  json_file::put_path_list(o, "roots", s.roots);
  json_file::put_path_list(o, "exclude_roots", s.exclude_roots);
  o["first_run_completed"] = s.first_run_completed;
  o["ocr_enabled"] = s.ocr_enabled;
  o["preview_visible"] = s.preview_visible;
  o["theme"] = std::string(theme_name(s.theme));
  o["max_results"] = s.max_results;
  o["match_filename"] = s.match_filename;
  o["case_sensitive"] = s.case_sensitive;
  o["exact_words"] = s.exact_words;
  o["show_mascot"] = s.show_mascot;
  o["show_tips"] = s.show_tips;
  o["ocr_notice_dismissed"] = s.ocr_notice_dismissed;
  o["reindex_notice_version"] = s.reindex_notice_version;
  o["last_version"] = s.last_version;
  o["semantic_enabled"] = s.semantic_enabled;
  o["semantic_default_applied"] = s.semantic_default_applied;
  o["search_profile"] = std::string(search_profile_name(s.search_profile));
  o["keep_in_tray"] = s.keep_in_tray;
  o["check_updates"] = s.check_updates;
  o["install_prompt_declined"] = s.install_prompt_declined;
  // Of the strings above, only last_version can make this fail: paths that are not UTF-8 are
  // already encoded, and the other names are fixed.
  return json_file::serialise(o);
}

std::expected<void, IoError> save_settings(const AppDirs& dirs, const AppSettings& settings) {
  auto text = settings_to_json(settings);
  // Returns before anything is written, so a failed conversion leaves the existing file as it was.
  if (!text) return std::unexpected(text.error());
  return write_file_atomically(settings_path(dirs), std::string_view(*text));
}

}  // namespace marl_core::appdata
