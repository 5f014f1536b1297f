/*
 * Moves three records (searches, library, pins) between memory and JSON files in the config
 * folder, and edits their lists in memory. A load hands json_file::load_record a map function,
 * which fills the record from the parsed object or returns false to refuse the whole file. A save
 * first turns the record into text and then passes that text, or the error, to write_json. The
 * edit functions touch memory alone and return a bool, so nothing reaches the disk until the
 * caller saves.
 */
#include "appdata/user_files.h"

#include <algorithm>
#include <array>

#include "appdata/json_file.h"
#include "paths/path_key.h"
#include "runtime/logging.h"
#include "text/unicode.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;
using json_file::Json;

bool map_history(const Json& o, SearchHistory& h) {
  // The folders are paths and take either form of json_file::path_entry.
  std::vector<fs::path> folders;
  // The last argument makes the key required: a file with patterns but no folders is refused as a
  // whole, not half loaded.
  if (!o.is_object() || !json_file::read_string_list(o, "patterns", h.patterns, true) ||
      !json_file::read_path_list(o, "folders", folders, true))
    return false;
  // native() gives the path's own text with no conversion, so a folder name that is not UTF-8
  // enters the record unaltered.
  for (auto& f : folders) h.folders.push_back(std::move(f).native());
  // The window lists what the history holds; a hand-made file of thousands
  // of searches would cost the start a row for each.
  if (h.patterns.size() > kMaxSearchPatterns) h.patterns.resize(kMaxSearchPatterns);
  return true;
}

bool map_library(const Json& o, Library& lib) {
  // With false a missing key leaves its list empty, but a key of the wrong type, such as a null
  // history, still refuses the file and its favourites with it. Favourites are read with no cap on
  // their number.
  if (!o.is_object() || !json_file::read_path_list(o, "history", lib.history, false) ||
      !json_file::read_path_list(o, "favourites", lib.favourites, false,
                                 json_file::ListCap::None))
    return false;
  // The list is newest first, so the cut drops the oldest: of 105 entries the first 100 stay.
  if (lib.history.size() > kMaxRecentFiles) lib.history.resize(kMaxRecentFiles);
  return true;
}

// Refuses the whole file at the first malformed pin, even when the pins before it were already
// added to the record.
bool map_pins(const Json& o, PinnedPages& p) {
  if (!o.is_object()) return false;
  auto it = o.find("pins");
  if (it == o.end() || !it->is_array()) return false;
  for (const auto& e : *it) {
    if (!e.is_object()) return false;
    // Reaching the cap is not an error: the loop ends, the pins read so far are kept and the
    // function still returns true.
    if (!json_file::read_list_cap(p.pins.size(), "pins")) break;
    PinRef pin;
    auto path = e.find("path");
    if (path == e.end()) return false;
    auto read_path = json_file::read_path_entry(*path);
    // std::nullopt stands where a default could be given, so a missing page or label refuses the
    // file. A page must fit 32 bits: 4294967295 loads, 4294967296 does not.
    if (!read_path || !json_file::read_u32(e, "page", pin.page, std::nullopt) ||
        !json_file::read_string(e, "label", pin.label, std::nullopt))
      return false;
    pin.path = std::move(*read_path);
    p.pins.push_back(std::move(pin));
  }
  return true;
}

std::expected<void, IoError> write_json(const fs::path& file,
                                        const std::expected<std::string, IoError>& text) {
  // A failed serialisation returns before the file is touched, so what was saved earlier stays on
  // disk.
  if (!text) return std::unexpected(text.error());
  return write_file_atomically(file, std::string_view(*text));
}

}  // namespace

fs::path search_history_path(const AppDirs& dirs) { return dirs.config / "history.json"; }
fs::path library_path(const AppDirs& dirs) { return dirs.config / "library.json"; }
fs::path pins_path(const AppDirs& dirs) { return dirs.config / "pins.json"; }

SearchHistory load_search_history(const AppDirs& dirs) {
  return json_file::load_record<SearchHistory>(search_history_path(dirs), {}, map_history);
}

Library load_library(const AppDirs& dirs) {
  return json_file::load_record<Library>(library_path(dirs), {}, map_library);
}

PinnedPages load_pins(const AppDirs& dirs) {
  return json_file::load_record<PinnedPages>(pins_path(dirs), "pins", map_pins);
}

namespace {

// The entries of `list` that `file` can hold. Paths take the lossless forms of
// json_file::path_entry, but a text (a search, a pin's label) is a JSON
// string, which is UTF-8 only, so an entry with a text that is not UTF-8
// (`texts_of(entry)`: its texts as bytes) has no place in the file. It is left
// out with one warning (`name_of(entry)` names it; never a search text, which
// stays private) and stays in the caller's memory: one such entry never costs
// the rest of the file.
template <typename Entry, typename TextsOf, typename NameOf>
std::vector<Entry> storable_entries(const std::vector<Entry>& list, std::string_view file,
                                    std::string_view key, TextsOf texts_of, NameOf name_of) {
  std::vector<Entry> kept;
  kept.reserve(list.size());
  for (const auto& entry : list) {
    const auto texts = texts_of(entry);
    if (std::ranges::all_of(texts, [](std::string_view t) { return text::is_valid_utf8(t); })) {
      kept.push_back(entry);
    } else {
      runtime::logger_for("marl_core::appdata")
          ->warn("{} is left out of the {} in {} because it is not valid UTF-8", name_of(entry),
                 key, file);
    }
  }
  return kept;
}

std::expected<std::string, IoError> search_history_to_json(const SearchHistory& h) {
  // The view points into the list's own string, which is why the parameter is a reference; a
  // parameter taken by value would be gone before the check reads it.
  const auto bytes = [](const std::string& t) { return std::array{std::string_view(t)}; };
  Json o = Json::object();
  // No cut to five here: every storable pattern is written, and the limit is applied on load and
  // by add_search_pattern.
  o["patterns"] = storable_entries(h.patterns, "history.json", "patterns", bytes,
                                   [](const std::string&) { return std::string("a search text"); });
  json_file::put_path_list(o, "folders", std::vector<fs::path>(h.folders.begin(), h.folders.end()));
  return json_file::serialise(o);
}

std::expected<std::string, IoError> library_to_json(const Library& lib) {
  Json o = Json::object();
  json_file::put_path_list(o, "history", lib.history);
  json_file::put_path_list(o, "favourites", lib.favourites);
  return json_file::serialise(o);
}

// The exact bytes the save operations write.
std::expected<std::string, IoError> pins_to_json(const PinnedPages& pins) {
  Json arr = Json::array();
  // The label decides whether a pin can be stored. The warning names the pin by its path, since
  // the label is the part that cannot be shown.
  const auto storable = storable_entries(
      pins.pins, "pins.json", "pins",
      [](const PinRef& pin) { return std::array{std::string_view(pin.label)}; },
      [](const PinRef& pin) { return paths::path_display_text(pin.path); });
  for (const auto& pin : storable) {
    Json e = Json::object();
    e["path"] = json_file::path_entry(pin.path);
    e["page"] = pin.page;
    e["label"] = pin.label;
    arr.push_back(std::move(e));
  }
  Json o = Json::object();
  o["pins"] = std::move(arr);
  return json_file::serialise(o);
}

}  // namespace

std::expected<void, IoError> save_search_history(const AppDirs& dirs, const SearchHistory& h) {
  return write_json(search_history_path(dirs), search_history_to_json(h));
}

std::expected<void, IoError> save_library(const AppDirs& dirs, const Library& lib) {
  return write_json(library_path(dirs), library_to_json(lib));
}

std::expected<void, IoError> save_pins(const AppDirs& dirs, const PinnedPages& pins) {
  return write_json(pins_path(dirs), pins_to_json(pins));
}

bool add_search_pattern(SearchHistory& history, std::string_view text) {
  // A copy, not a view: `text` may point at an entry of this very history, which the erase below
  // would move or destroy.
  const std::string trimmed(text::trim(text));
  if (trimmed.empty()) return false;
  if (!history.patterns.empty() && history.patterns.front() == trimmed) return false;
  // Erasing before inserting also clears duplicates from a hand-edited file: adding "a" to x, a,
  // a, y gives a, x, y.
  std::erase(history.patterns, trimmed);
  history.patterns.insert(history.patterns.begin(), trimmed);
  if (history.patterns.size() > kMaxSearchPatterns) history.patterns.resize(kMaxSearchPatterns);
  return true;
}

bool same_path_key(const fs::path& a, const fs::path& b) {
  return paths::make_path_key(a).key == paths::make_path_key(b).key;
}

bool toggle_favourite(Library& library, const fs::path& path) {
  // The key is taken before the erase, and `path` is read again only when nothing was removed, so
  // it may refer to an entry of the favourites themselves.
  const std::string key = paths::make_path_key(path).key;
  const auto removed = std::erase_if(
      library.favourites, [&](const fs::path& p) { return paths::make_path_key(p).key == key; });
  if (removed > 0) return false;
  library.favourites.insert(library.favourites.begin(), path);
  return true;
}

bool push_recent_file(Library& library, const fs::path& path) {
  const std::string key = paths::make_path_key(path).key;
  // Looks at the first entry alone, so later duplicates of it stay until another file is pushed
  // and the first one comes back.
  if (!library.history.empty() && paths::make_path_key(library.history.front()).key == key)
    return false;
  std::erase_if(library.history,
                [&](const fs::path& p) { return paths::make_path_key(p).key == key; });
  library.history.insert(library.history.begin(), path);
  if (library.history.size() > kMaxRecentFiles) library.history.resize(kMaxRecentFiles);
  return true;
}

}  // namespace marl_core::appdata
