#pragma once

// The application's per-user folders and the one routine through which the
// user's small files are replaced on disk.
//
//   config      ${XDG_CONFIG_HOME:-$HOME/.config}/MarlPdf
//               settings.json, history.json, library.json, pins.json
//   data_local  ${XDG_DATA_HOME:-$HOME/.local/share}/MarlPdf/data
//               index_v2.db, logs/marlpdf.log, models/,
//               window-fonts.txt (the fonts of the window's last first frame),
//               the single-instance lock and the second-launch request (beside
//               the index, so that every process opening the index meets its
//               lock, whatever its environment)
//
// Everything here is the user's alone: the index holds the text of every
// indexed PDF and the history every search, so the application's folders are
// 0700 and its files 0600. The XDG base folders themselves belong to the user
// and keep whatever mode they have.
//
// Path building only joins names; only prepare_app_dirs, create_private_folders
// and write_file_atomically touch the disk. Tests point the folders at a
// temporary folder by setting XDG_CONFIG_HOME, XDG_DATA_HOME or HOME.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marl_core::appdata {

struct IoError {
  std::string message;
  int code = 0;  // errno, 0 when the failure is not a system error
};

struct AppDirs {
  std::filesystem::path project_path;  // "MarlPdf", the name below both base folders
  std::filesystem::path config;
  std::filesystem::path data_local;
};

// Resolves both folders from the environment (XDG base folders, absolute
// values only, else $HOME/.config and $HOME/.local/share). None when either
// base cannot be resolved (no usable XDG variable and no absolute $HOME).
// Caches nothing. Callers treat none as fatal: "no platform config directory".
std::optional<AppDirs> resolve_app_dirs();

std::filesystem::path models_dir(const AppDirs& dirs);     // data_local/models
std::filesystem::path index_db_path(const AppDirs& dirs);  // data_local/index_v2.db
std::filesystem::path gui_log_path(const AppDirs& dirs);   // data_local/logs/marlpdf.log
// data_local/window-fonts.txt
std::filesystem::path window_fonts_path(const AppDirs& dirs);

// Creates `folder` and each missing ancestor with mode 0700; folders that
// exist keep their mode. Every folder on the way must pass the rule of
// trusted_path.h (else the refusal, naming the folder and what to change).
// Blocking I/O; any thread.
std::expected<void, IoError> create_private_folders(const std::filesystem::path& folder);

// Creates the config and data folders and takes group and other access away
// from the application's own folders (config, data_local and its "MarlPdf"
// parent) that an earlier run made open. Missing XDG base folders are made
// 0700 and keep their mode otherwise; every folder on the way to both must
// pass the rule of trusted_path.h (one that other accounts may change is
// refused, and the message says what to change). The
// application's own folders are made with no link followed, top down: a
// symbolic link in the place of one is followed only when it is the user's
// own (a user who moved the data elsewhere); one that another account
// planted (in a shared base folder) is refused before anything is made
// through it. Fails when a folder cannot be made, on such a link, or when the
// data folder is not the user's alone afterwards (the instance lock there
// must not be open to anyone else), with a message that names the folder
// and what was to be done ("cannot create the config folder {config}: ...",
// "cannot create the data folder {data_local}: ...", "cannot use the data
// folder {data_local}: ...") and then the reason. Called once at the GUI
// start.
std::expected<void, IoError> prepare_app_dirs(const AppDirs& dirs);

// Who may read a file that write_file_atomically writes: Private (0600, new
// folders 0700) for the application's own files; Shared (0644, new folders
// 0755) for files other programs read on the user's behalf, such as desktop
// entries. The modes are exact, whatever the umask.
enum class FileAccess { Private, Shared };

// Replaces `target` with exactly `bytes` in one step: a reader sees either the
// old file (or none) or the new one, never a mixture, and a crash at any point
// leaves the same. Missing parent folders are created. On failure the target
// is as it was and no temporary file is left behind (a crash leaves none
// either, except on file systems without unnamed temporary files, where a
// crash between creating and renaming leaves a ".tmpXXXXXX" file).
//
// A symbolic link at `target` (a dotfiles link) stays: the file it leads to
// is replaced, beside itself, when that is a regular file or does not exist
// yet in an existing folder; a link to anything else (a device, a FIFO, a
// folder) is itself replaced by the file. A regular file without its owner's
// write permission is one the user made read-only: it is kept and the write
// fails with the persist message and "Permission denied".
//
// Nothing is written, and no folder made, through a path that another
// account could steer (trusted_path.h): a link that another account made, at
// the target or on the way, or a folder on the way that other accounts may
// change (theirs, or open to group or others' writes without the sticky
// bit). The write then fails with the reason, naming that link or folder.
//
// The data goes to an unnamed temporary file in the target's folder (or, where
// the file system lacks those, a ".tmpXXXXXX" file created exclusively), is
// flushed to disk, given a ".tmpXXXXXX" name and renamed over the target; the
// folder is flushed last so the rename survives a power loss.
//
// Messages: "failed to persist temporary file: {reason}" when the final rename
// fails; "{reason} at path \"{temp}\"" when the temporary file cannot be made;
// "too many temporary files exist at path \"{folder}\"" after 65,536 name
// collisions; the system's reason alone for folder creation, writing and
// flushing. Any thread; no lock; blocking I/O.
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target,
                                                   std::string_view bytes,
                                                   FileAccess access = FileAccess::Private);
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target,
                                                   const std::string& bytes,
                                                   FileAccess access = FileAccess::Private);
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target,
                                                   const char* text,
                                                   FileAccess access = FileAccess::Private);
std::expected<void, IoError> write_file_atomically(const std::filesystem::path& target,
                                                   std::span<const std::byte> bytes,
                                                   FileAccess access = FileAccess::Private);

namespace detail {

// Test seams. The name source returns the next candidate ".tmpXXXXXX" name; the
// hook runs after the data is on disk and before it gets its name.
using TempNameSource = std::function<std::string()>;
std::expected<void, IoError> write_file_atomically_with(const std::filesystem::path& target,
                                                        std::span<const char> bytes,
                                                        const TempNameSource& names,
                                                        const std::function<void()>& before_persist,
                                                        bool allow_unnamed_temp = true,
                                                        FileAccess access = FileAccess::Private);

// How many names are tried before giving up.
inline constexpr int kMaxTempNameAttempts = 65536;

// The default name source: ".tmp" and six of A-Z a-z 0-9 from a per-thread
// generator, reseeded from getrandom before the fourth draw.
std::string next_temp_name();

}  // namespace detail

}  // namespace marl_core::appdata
