#pragma once

// history.json, library.json and pins.json: what the user did, as opposed to
// what the user set. Same file rules as settings.json (appdata/json_file.h).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "appdata/app_dirs.h"

namespace marl_core::appdata {

// Both keys required; a file lacking either loads as two empty lists. A
// longer list of patterns is cut to 5 on load. The folders are path texts
// (bytes), written like the paths of Library.
struct SearchHistory {
  std::vector<std::string> patterns;  // newest first, at most 5 when loaded or kept by add_search_pattern
  std::vector<std::string> folders;   // carried through load and save unchanged
  bool operator==(const SearchHistory&) const = default;
};

// Each list is empty when its key is missing; a longer history is cut to 100
// on load.
struct Library {
  std::vector<std::filesystem::path> history;     // newest first, at most 100
  std::vector<std::filesystem::path> favourites;  // most recently added first
  bool operator==(const Library&) const = default;
};

struct PinRef {
  std::filesystem::path path;
  std::uint32_t page = 0;
  std::string label;
  bool operator==(const PinRef&) const = default;
};

// "pins" is required, and so are the three keys of every pin; one bad pin
// makes the whole file load as no pins. No limit on the count here.
struct PinnedPages {
  std::vector<PinRef> pins;
  bool operator==(const PinnedPages&) const = default;
};

inline constexpr std::size_t kMaxSearchPatterns = 5;
inline constexpr std::size_t kMaxRecentFiles = 100;

std::filesystem::path search_history_path(const AppDirs& dirs);  // config/history.json
std::filesystem::path library_path(const AppDirs& dirs);         // config/library.json
std::filesystem::path pins_path(const AppDirs& dirs);            // config/pins.json

// Loads never fail; any problem gives the empty record.
SearchHistory load_search_history(const AppDirs& dirs);
Library load_library(const AppDirs& dirs);
PinnedPages load_pins(const AppDirs& dirs);

// Paths are kept byte for byte (a name that is not valid UTF-8 takes the bytes
// form of json_file::put_path_list; both forms load). A text that is not valid
// UTF-8 (a search text, a pin's label) cannot be written to JSON: each save
// leaves its entry out of the file with one warning (naming it, except a
// search text) and writes every other entry. The caller's record keeps it.
std::expected<void, IoError> save_search_history(const AppDirs& dirs, const SearchHistory& h);
std::expected<void, IoError> save_library(const AppDirs& dirs, const Library& lib);
std::expected<void, IoError> save_pins(const AppDirs& dirs, const PinnedPages& pins);

// Records a search text: trimmed of Unicode white space, every equal entry
// (byte for byte) removed, put first, the list cut to 5. Returns false, and
// changes nothing, when the trimmed text is empty or already first; the caller
// then skips the save.
bool add_search_pattern(SearchHistory& history, std::string_view text);

// True when the two paths have equal path keys (paths/path_key.h).
bool same_path_key(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes every favourite with the key of `path` and returns false; when there
// was none, puts `path` first and returns true.
bool toggle_favourite(Library& library, const std::filesystem::path& path);

// Puts `path` first in the history (dropping other entries with its key and
// anything past the 100th). Returns false, changing nothing, when the first
// entry already has its key.
bool push_recent_file(Library& library, const std::filesystem::path& path);

}  // namespace marl_core::appdata
