#pragma once

// Which folders and files belong to the index: the effective root list, the
// exclusions, the skip rules for folders, the test for PDF files (including
// iCloud placeholders), and whether a single path lies inside the index.
//
// Classification never follows symbolic links: a link to a folder of PDFs is
// skipped while walking and when the watcher reports it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "paths/path_key.h"

namespace marl_core::indexer {

struct EntryClass {
  enum Kind : std::uint8_t { Descend = 0, LocalPdf = 1, CloudPdf = 2, Skip = 3 };
  Kind kind = Skip;
  std::int64_t mtime_secs = 0;  // PDF classes only
  std::uint64_t size_bytes = 0;
  friend bool operator==(const EntryClass&, const EntryClass&) = default;
};

// What a folder listing says about one entry (d_type, or lstat when the
// listing does not tell).
enum class EntryKind : std::uint8_t { Directory, Regular, Symlink, Other };

// Facts of a file as lstat gives them.
struct FileFacts {
  std::int64_t mtime_secs = 0;  // whole seconds since 1970, 0 for earlier times
  std::uint64_t size_bytes = 0;
};

// The user's home folder as a record, looked up once per process; none when
// the folder cannot be determined (then the home-folder skip rules never
// apply).
const std::optional<paths::PathRecord>& home_folder_record();

// What makes two written folders the same folder: for a folder that exists,
// where it lies on disk (paths::existing_folder_location: a link
// ~/Documents to /data/Documents is /data/Documents); for one that does not
// exist (yet), the key of its normal form (paths::normal_folder_path), so
// "/d/R", "/d/R/", "/d//R" and "/d/./R" are one folder.
std::string folder_identity(const std::filesystem::path& folder);

// The list with one entry per folder (folder_identity), in its order, each
// as it was first written: what the settings page lists and removes.
std::vector<std::filesystem::path> one_entry_per_folder(
    std::span<const std::filesystem::path> folders);

// The first root of `roots` whose walk walks `folder`: the folder lies under
// it (where both lie on disk, when both exist), and neither a folder on the
// way nor the folder itself is skipped. A root is always walked, so a
// skipped folder named as a root (roots ~ and ~/.papers) is covered by no
// other root. None when no root covers it; the folder itself does not.
std::optional<std::filesystem::path> covering_root(const std::filesystem::path& folder,
                                                   std::span<const std::filesystem::path> roots);
std::optional<std::filesystem::path> covering_root(const std::filesystem::path& folder,
                                                   std::span<const std::filesystem::path> roots,
                                                   const std::optional<paths::PathRecord>& home);

// `folder` as the walk of `roots` spells it: as written when a root holds it
// so; else, for an existing folder that lies below an existing root where
// both lie on disk (the folder picked through a link, or the root is one),
// that root and the names below it. None when no root holds it.
std::optional<std::filesystem::path> spelled_under_roots(
    const std::filesystem::path& folder, std::span<const std::filesystem::path> roots);

// Roots in settings order, each in its normal form (paths::normal_folder_path),
// one per folder (folder_identity; the first wins) and without roots that
// another root covers (covering_root), however either is written or reached.
std::vector<std::filesystem::path> normalize_root_list(std::span<const std::filesystem::path> roots);
std::vector<std::filesystem::path> normalize_root_list(
    std::span<const std::filesystem::path> roots, const std::optional<paths::PathRecord>& home);

// One record per excluded folder, in settings order, of its normal form.
std::vector<paths::PathRecord> root_path_keys(std::span<const std::filesystem::path> excludes);
// The same, then for each excluded folder that exists: where it lies, and
// its spelling under each root of `roots` that holds it when reached
// through a link, so a skip holds however the walk comes to the folder.
std::vector<paths::PathRecord> root_path_keys(std::span<const std::filesystem::path> excludes,
                                              std::span<const std::filesystem::path> roots);

// True when the walk does not enter `dir`. `at_drive_root`: the folder lies
// directly in "/".
bool dir_is_skipped(const std::filesystem::path& dir, bool at_drive_root,
                    const std::optional<paths::PathRecord>& home);
bool dir_is_skipped(const std::filesystem::path& dir, bool at_drive_root);

// The roots that are `dir` or lie below it, in list order. A folder the skip
// rules skip is still entered on the way to such a root (roots R and
// R/node_modules/manuals): the walk of the root itself reads it, and the
// watcher and the settled-folder check follow the way to it.
std::vector<std::filesystem::path> roots_at_or_under(const std::filesystem::path& dir,
                                                     std::span<const std::filesystem::path> roots);

// Links are Skip; folders Descend unless skipped; files go to
// classify_pdf_entry with the facts `read_facts` gives (called only for
// names that may be PDFs; none when the read failed, which gives Skip).
template <typename ReadFacts>
EntryClass classify_walk_entry(const std::filesystem::path& entry_path, EntryKind kind, bool at_drive_root,
                               ReadFacts&& read_facts);

// The same for a path the watcher reported: lstat, then the rules above with
// at_drive_root false. The lstat error is handed back.
std::expected<EntryClass, std::error_code> classify_event_path(const std::filesystem::path& path);

// LocalPdf for a name ending in ".pdf" (any case), CloudPdf for an iCloud
// placeholder of a PDF, Skip otherwise.
EntryClass classify_pdf_entry(std::string_view name, const FileFacts& facts);

// ".Report.pdf.icloud" stands for "Report.pdf"; none for other names.
std::optional<std::string> icloud_placeholder_name(std::string_view name);

// The path with a placeholder's name replaced by the name it stands for, or
// the path itself.
std::filesystem::path placeholder_target_path(const std::filesystem::path& path);

// Whether walking the roots reaches `path`: under a root, under no
// exclusion, and through no skipped folder.
bool path_is_under_roots(const std::filesystem::path& path,
                         std::span<const std::filesystem::path> roots,
                         std::span<const paths::PathRecord> excluded);
bool path_is_under_roots(const std::filesystem::path& path,
                         std::span<const std::filesystem::path> roots,
                         std::span<const paths::PathRecord> excluded,
                         const std::optional<paths::PathRecord>& home);

// True only when the path lies under no exclusion and lstat says it does not
// exist (ENOENT/ENOTDIR). Any other failure counts as present.
bool path_is_gone(const paths::PathRecord& record, std::span<const paths::PathRecord> excluded);

// lstat fails with not-found.
bool path_is_missing(const std::filesystem::path& path);

// A folder itself, not a symbolic link to one (lstat).
bool is_real_directory(const std::filesystem::path& path);

// A path without a parent ("/").
bool is_drive_root(const std::filesystem::path& path);

// The path without trailing separators (keeps "/" itself).
std::filesystem::path trim_trailing_separators(const std::filesystem::path& path);

// Whole seconds since 1970 from a stat time, 0 before 1970.
std::int64_t mtime_from_stat_secs(std::int64_t secs);

// Names that may classify as a PDF (".pdf" or ".icloud" ending, any case).
bool may_be_pdf_name(std::string_view name);

// --- template definition ---
template <typename ReadFacts>
EntryClass classify_walk_entry(const std::filesystem::path& entry_path, EntryKind kind, bool at_drive_root,
                               ReadFacts&& read_facts) {
  switch (kind) {
    case EntryKind::Symlink:
    case EntryKind::Other:
      return {};
    case EntryKind::Directory:
      return dir_is_skipped(entry_path, at_drive_root) ? EntryClass{} : EntryClass{EntryClass::Descend};
    case EntryKind::Regular: {
      const std::string name = entry_path.filename().string();
      if (!may_be_pdf_name(name)) return {};
      std::optional<FileFacts> facts = read_facts();
      if (!facts) return {};
      return classify_pdf_entry(name, *facts);
    }
  }
  return {};
}

}  // namespace marl_core::indexer
