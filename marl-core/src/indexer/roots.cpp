#include "indexer/roots.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "paths/folder_path.h"
#include "platform/desktop_folders.h"
#include "text/unicode.h"

namespace marl_core::indexer {
namespace fs = std::filesystem;

namespace {

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  auto tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (text::ascii_lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 3> kSkippedAnywhere = {"venv", "__pycache__", "node_modules"};
constexpr std::array<std::string_view, 4> kSkippedInHome = {"library", "appdata", "applications", "snap"};
// The system's own folders directly in a drive root. On Linux the root "/"
// also holds the kernel's pseudo file systems and the runtime state, which
// hold no documents and whose walks never end (/proc) or block (/dev).
constexpr std::array<std::string_view, 14> kSkippedAtDriveRoot = {
    "$recycle.bin", "system volume information", "$winreagent", "windows", "recovery",
    "config.msi",   "program files",             "program files (x86)", "programdata", "trash",
    "proc",         "sys",                       "dev",                 "run"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

fs::path trim_trailing_separators(const fs::path& path) {
  std::string s = path.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(std::move(s));
}

bool is_drive_root(const fs::path& path) {
  const fs::path p = trim_trailing_separators(path);
  return p.has_root_path() && !p.has_relative_path();
}

std::int64_t mtime_from_stat_secs(std::int64_t secs) { return secs < 0 ? 0 : secs; }

bool may_be_pdf_name(std::string_view name) {
  return ends_with_ascii_ci(name, ".pdf") || ends_with_ascii_ci(name, ".icloud");
}

const std::optional<paths::PathRecord>& home_folder_record() {
  static const std::optional<paths::PathRecord> record = []() -> std::optional<paths::PathRecord> {
    auto home = platform::home_folder();
    if (!home) return std::nullopt;
    return paths::make_path_key(trim_trailing_separators(*home));
  }();
  return record;
}

bool dir_is_skipped(const fs::path& dir, bool at_drive_root) {
  return dir_is_skipped(dir, at_drive_root, home_folder_record());
}

bool dir_is_skipped(const fs::path& dir, bool at_drive_root,
                    const std::optional<paths::PathRecord>& home) {
  const fs::path trimmed = trim_trailing_separators(dir);
  if (is_drive_root(trimmed)) return false;
  const std::string raw_name = trimmed.filename().string();
  if (raw_name.empty() || !text::is_valid_utf8(raw_name)) return false;
  if (raw_name.front() == '.') return true;
  const std::string name = text::to_lower(raw_name);
  if (contains(kSkippedAnywhere, name)) return true;
  if (name == "target") {
    struct stat st {};
    const fs::path tag = trimmed / "CACHEDIR.TAG";
    if (::stat(tag.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
  }
  if (home && contains(kSkippedInHome, name)) {
    if (paths::make_path_key(trimmed.parent_path()).key == home->key) return true;
  }
  if (at_drive_root && contains(kSkippedAtDriveRoot, name)) return true;
  return false;
}

namespace {

// A folder as the root rules compare it: as written (its normal form), and
// where it lies on disk while it exists.
struct FolderFacts {
  fs::path written;
  paths::PathRecord lexical;
  std::optional<fs::path> location;
  std::optional<paths::PathRecord> located;
  // Existing folders are one folder however reached; a missing one is
  // compared as written.
  const std::string& identity() const { return located ? located->key : lexical.key; }
};

FolderFacts facts_of(const fs::path& folder) {
  FolderFacts f;
  f.written = paths::normal_folder_path(folder);
  f.lexical = paths::make_path_key(f.written);
  f.location = paths::existing_folder_location(f.written);
  if (f.location) f.located = paths::make_path_key(*f.location);
  return f;
}

// The names that lead from `from` down to `to`, or none when `to` is not
// `from` or below it.
std::optional<std::vector<fs::path>> names_below(const fs::path& from, const fs::path& to) {
  const fs::path top = trim_trailing_separators(from);
  const fs::path bottom = trim_trailing_separators(to);
  if (!paths::path_key_has_prefix(paths::make_path_key(bottom), paths::make_path_key(top)))
    return std::nullopt;
  auto t = top.begin();
  auto b = bottom.begin();
  for (; t != top.end() && b != bottom.end() && *t == *b; ++t, ++b) {
  }
  for (; t != top.end(); ++t)
    if (!t->empty()) return std::nullopt;  // not a whole-name prefix
  std::vector<fs::path> names;
  for (; b != bottom.end(); ++b)
    if (!b->empty() && *b != "/" && *b != ".") names.push_back(*b);
  return names;
}

// How the walk of `q` would come to `r`: by where both lie when both exist
// (the walk follows no link, so what it reaches below q is q's folder on
// disk), else as written. None when r does not lie under q.
std::optional<std::vector<fs::path>> way_down(const FolderFacts& q, const FolderFacts& r) {
  if (q.location && r.location) return names_below(*q.location, *r.location);
  return names_below(q.written, r.written);
}

// Whether the walk of the root `cover` walks the folder it reaches by
// `names` (that folder last): no folder on the way is skipped, and neither
// is the folder itself. A skipped folder that is named as a root is walked
// by its own root (roots ~ and ~/.papers), never by the one above it.
bool walk_enters(const fs::path& cover, const std::vector<fs::path>& names,
                 const std::optional<paths::PathRecord>& home) {
  fs::path at = trim_trailing_separators(cover);
  for (const fs::path& name : names) {
    const bool at_drive_root = is_drive_root(at);
    at /= name;
    if (dir_is_skipped(at, at_drive_root, home)) return false;
  }
  return true;
}

bool walk_covers(const FolderFacts& q, const FolderFacts& r,
                 const std::optional<paths::PathRecord>& home) {
  auto names = way_down(q, r);
  return names && !names->empty() && walk_enters(q.written, *names, home);
}

}  // namespace

std::string folder_identity(const fs::path& folder) { return facts_of(folder).identity(); }

std::vector<fs::path> one_entry_per_folder(std::span<const fs::path> folders) {
  std::vector<fs::path> out;
  std::unordered_set<std::string> seen;
  for (const fs::path& folder : folders)
    if (seen.insert(folder_identity(folder)).second) out.push_back(folder);
  return out;
}

std::optional<fs::path> covering_root(const fs::path& folder, std::span<const fs::path> roots) {
  return covering_root(folder, roots, home_folder_record());
}

std::optional<fs::path> covering_root(const fs::path& folder, std::span<const fs::path> roots,
                                      const std::optional<paths::PathRecord>& home) {
  const FolderFacts r = facts_of(folder);
  for (const fs::path& root : roots) {
    const FolderFacts q = facts_of(root);
    if (q.identity() != r.identity() && walk_covers(q, r, home)) return root;
  }
  return std::nullopt;
}

std::optional<fs::path> spelled_under_roots(const fs::path& folder, std::span<const fs::path> roots) {
  const FolderFacts f = facts_of(folder);
  for (const fs::path& root : roots)
    if (names_below(paths::normal_folder_path(root), f.written)) return f.written;
  if (!f.location) return std::nullopt;
  for (const fs::path& root : roots) {
    const FolderFacts r = facts_of(root);
    if (!r.location) continue;
    auto names = names_below(*r.location, *f.location);
    if (!names) continue;
    fs::path spelled = r.written;
    for (const fs::path& name : *names) spelled /= name;
    return spelled;
  }
  return std::nullopt;
}

std::vector<fs::path> roots_at_or_under(const fs::path& dir, std::span<const fs::path> roots) {
  const paths::PathRecord folder = paths::make_path_key(trim_trailing_separators(dir));
  std::vector<fs::path> out;
  for (const fs::path& root : roots) {
    if (paths::path_key_has_prefix(paths::make_path_key(trim_trailing_separators(root)), folder))
      out.push_back(root);
  }
  return out;
}

std::vector<fs::path> normalize_root_list(std::span<const fs::path> roots) {
  return normalize_root_list(roots, home_folder_record());
}

std::vector<fs::path> normalize_root_list(std::span<const fs::path> roots,
                                          const std::optional<paths::PathRecord>& home) {
  // Keys are looked up, not compared with every other root: a settings file
  // may name thousands of folders, and the list is worked out again whenever
  // the settings change.
  std::vector<FolderFacts> unique;
  // Views of the keys in `unique`, which never grows past its reserve: by
  // identity (one folder written two ways, or reached through a link, is
  // walked once and its files stored under one path), as written, and where
  // the folder lies.
  std::unordered_set<std::string_view> identities;
  std::unordered_map<std::string_view, std::size_t> index_of_written;
  std::unordered_map<std::string_view, std::size_t> index_of_location;
  unique.reserve(roots.size());
  for (const auto& written : roots) {
    FolderFacts facts = facts_of(written);
    if (identities.contains(facts.identity())) continue;
    unique.push_back(std::move(facts));
    const FolderFacts& f = unique.back();
    identities.insert(f.identity());
    index_of_written.emplace(f.lexical.key, unique.size() - 1);
    if (f.located) index_of_location.emplace(f.located->key, unique.size() - 1);
  }
  // The roots whose key is a folder prefix of `key` (path_key_has_prefix):
  // the key up to a separator, with or without that separator.
  const auto covering_roots = [](const auto& index, std::string_view key, std::size_t self) {
    std::vector<std::size_t> found;
    for (std::size_t i = key.find('/'); i != std::string_view::npos; i = key.find('/', i + 1)) {
      for (std::string_view prefix : {key.substr(0, i), key.substr(0, i + 1)}) {
        auto it = index.find(prefix);
        if (it != index.end() && it->second != self && paths::path_key_has_prefix(key, prefix))
          found.push_back(it->second);
      }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  };
  std::vector<fs::path> out;
  for (std::size_t r = 0; r < unique.size(); ++r) {
    const FolderFacts& root = unique[r];
    // An existing folder is covered by where it lies; a missing one as
    // written (a root whose folder is not made yet).
    const auto candidates = root.located
                                ? covering_roots(index_of_location, root.located->key, r)
                                : covering_roots(index_of_written, root.lexical.key, r);
    const bool dropped = std::ranges::any_of(
        candidates, [&](std::size_t q) { return walk_covers(unique[q], root, home); });
    if (!dropped) out.push_back(root.written);
  }
  return out;
}

std::vector<paths::PathRecord> root_path_keys(std::span<const fs::path> excludes) {
  std::vector<paths::PathRecord> out;
  out.reserve(excludes.size());
  for (const auto& e : excludes) out.push_back(paths::make_path_key(paths::normal_folder_path(e)));
  return out;
}

std::vector<paths::PathRecord> root_path_keys(std::span<const fs::path> excludes,
                                              std::span<const fs::path> roots) {
  std::vector<paths::PathRecord> out = root_path_keys(excludes);
  std::unordered_set<std::string> keys;
  for (const auto& rec : out) keys.insert(rec.key);
  const auto add = [&](const fs::path& path) {
    paths::PathRecord rec = paths::make_path_key(paths::normal_folder_path(path));
    if (keys.insert(rec.key).second) out.push_back(std::move(rec));
  };
  std::vector<FolderFacts> root_facts;
  for (const fs::path& root : roots) root_facts.push_back(facts_of(root));
  // A skipped folder is skipped however the walk reaches it: where it lies,
  // and under every root that holds it through a link (skip
  // ~/Documents/Private, a link to /data/Documents, under the root /data).
  for (const fs::path& excluded : excludes) {
    const FolderFacts e = facts_of(excluded);
    if (!e.location) continue;
    add(*e.location);
    for (const FolderFacts& root : root_facts) {
      if (!root.location) continue;
      auto names = names_below(*root.location, *e.location);
      if (!names) continue;
      fs::path spelled = root.written;
      for (const fs::path& name : *names) spelled /= name;
      add(spelled);
    }
  }
  return out;
}

std::optional<std::string> icloud_placeholder_name(std::string_view name) {
  if (name.size() < 8 || name.front() != '.' || !ends_with_ascii_ci(name, ".icloud")) return std::nullopt;
  std::string_view inner = name.substr(1, name.size() - 8);
  if (inner.empty()) return std::nullopt;
  return std::string(inner);
}

fs::path placeholder_target_path(const fs::path& path) {
  const std::string name = path.filename().string();
  if (!text::is_valid_utf8(name)) return path;
  auto target = icloud_placeholder_name(name);
  if (!target) return path;
  return path.parent_path() / *target;
}

EntryClass classify_pdf_entry(std::string_view raw_name, const FileFacts& facts) {
  const std::string name = paths::utf8_display_text(raw_name);
  if (auto target = icloud_placeholder_name(name); target && ends_with_ascii_ci(*target, ".pdf")) {
    return {EntryClass::CloudPdf, facts.mtime_secs, facts.size_bytes};
  }
  if (ends_with_ascii_ci(name, ".pdf")) return {EntryClass::LocalPdf, facts.mtime_secs, facts.size_bytes};
  return {};
}

std::expected<EntryClass, std::error_code> classify_event_path(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  EntryKind kind = S_ISLNK(st.st_mode)   ? EntryKind::Symlink
                   : S_ISDIR(st.st_mode) ? EntryKind::Directory
                   : S_ISREG(st.st_mode) ? EntryKind::Regular
                                         : EntryKind::Other;
  FileFacts facts{mtime_from_stat_secs(st.st_mtim.tv_sec), static_cast<std::uint64_t>(st.st_size)};
  return classify_walk_entry(path, kind, false, [&]() -> std::optional<FileFacts> { return facts; });
}

bool path_is_under_roots(const fs::path& path, std::span<const fs::path> roots,
                         std::span<const paths::PathRecord> excluded) {
  return path_is_under_roots(path, roots, excluded, home_folder_record());
}

bool path_is_under_roots(const fs::path& path, std::span<const fs::path> roots,
                         std::span<const paths::PathRecord> excluded,
                         const std::optional<paths::PathRecord>& home) {
  const paths::PathRecord rec = paths::make_path_key(path);
  for (const auto& ex : excluded) {
    if (paths::path_key_has_prefix(rec, ex)) return false;
  }
  const fs::path* best = nullptr;
  std::size_t best_len = 0;
  for (const auto& root : roots) {
    paths::PathRecord rr = paths::make_path_key(root);
    if (paths::path_key_has_prefix(rec, rr) && (best == nullptr || rr.key.size() > best_len)) {
      best = &root;
      best_len = rr.key.size();
    }
  }
  if (best == nullptr) return false;
  const fs::path root = trim_trailing_separators(*best);
  const bool root_is_drive = is_drive_root(root);
  // The components of `path` below the root: compare component by component.
  auto rit = root.begin();
  auto pit = path.begin();
  for (; rit != root.end() && pit != path.end(); ++rit, ++pit) {
    if (rit->empty()) break;
  }
  std::vector<fs::path> rest;
  for (; pit != path.end(); ++pit) {
    if (!pit->empty() && *pit != "/" && *pit != ".") rest.push_back(*pit);
  }
  fs::path folder = root;
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    folder /= rest[i];
    if (dir_is_skipped(folder, root_is_drive && i == 0, home)) return false;
  }
  return true;
}

bool path_is_missing(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

bool is_real_directory(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_is_gone(const paths::PathRecord& record, std::span<const paths::PathRecord> excluded) {
  for (const auto& ex : excluded) {
    if (paths::path_key_has_prefix(record, ex)) return false;
  }
  return path_is_missing(record.path);
}

}  // namespace marl_core::indexer
