#pragma once

// Whether another local account can steer a write of the user's: the rule
// for every path the program writes its files through, its own folders and
// the desktop's (the menu and autostart entries).
//
// A symbolic link is followed only when the user (or the system, root) made
// it: another account that can write in a folder on the way (a shared base
// folder, an applications folder left 0777) could plant one that leads to
// any file the user may write, and the program would then replace that file
// with its own text. A folder whose entries other accounts may swap (one that
// belongs to another account, or that group or others may write without the
// sticky bit) is refused as a whole: what it holds can change between the
// look and the write.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "appdata/app_dirs.h"
#include "platform/unique_fd.h"

namespace marl_core::appdata {

// The owner of the link or folder described by `st` is neither this user
// (the effective uid) nor the system.
bool made_by_another_account(const struct stat& st);

// The group holds this user (as primary group or member) and no other
// account: it bears the user's name (a group of one's own, what umask 002
// is given for; a directory service need not list the accounts of a shared
// group), no other member in the group database, and no other account with
// it as its primary group. The user-private group of Debian and Ubuntu. A
// user without an account entry (a container run as uid:gid) has no name
// to compare: the group must be one of the process's and numbered like the
// user. The
// user's primary group with no entry of its own counts by the second test
// alone. The verdicts are kept for the process while /etc/passwd and
// /etc/group stay as they were.
bool group_is_users_own(gid_t gid);

// Other accounts may add, remove or rename entries of the folder `st`
// describes: it belongs to another account (a folder of an owner that a
// sandbox's user namespace does not map, the host's root among them, counts
// as the system's; outside such a namespace that uid is an account like
// any other), or others may write it, or its
// group may and holds another account; a sticky folder is safe from all but
// its owner.
bool others_may_change(const struct stat& st);

// Why the folder `st` describes is refused, naming it and what to change:
// "the folder \"{path}\" can be changed by other users (its group \"{g}\"
// holds other accounts); it must be this user's alone: chmod g-w {word}"
// (o-w, go-w as the case is; "sudo chmod" for a folder of root's in the
// user's own places, see folder_not_users; for one of root's elsewhere no
// command, but where to go instead), or, for another account's folder,
// folder_not_users. EACCES. In a command the path is
// paths::shell_word_in_message ({word}), pasted, it names that folder.
IoError folder_refusal(const std::filesystem::path& folder, const struct stat& st);

// The folder of the program's (or on its way) that `st` describes belongs to
// another account. Only a folder of root's that is one of the program's own
// (and what they hold) or lies below $HOME, what a run with sudo leaves, is
// offered back: "the folder \"{path}\" belongs to root, not to this user
// ...; give it back: sudo chown -R {user}: {word}". Any other (another
// user's, "... belongs to another user ({name}), not to this user; its
// content is not used: ...", or the system's) is never offered to be
// adopted: it is to be moved away (when it lies in the user's home or a
// base folder the user chose) or left, by pointing the XDG variable that
// leads through it at a folder of the user's. EACCES.
IoError folder_not_users(const std::filesystem::path& folder, const struct stat& st);

// folder_not_users for `folder` when it exists and is not this user's: the
// reason a write or read there was denied.
std::optional<IoError> folder_of_another_account(const std::filesystem::path& folder);

// "the file \"{path}\" belongs to another user; ...", EACCES.
IoError another_users_file(const std::filesystem::path& path);

// Why a file of the program's that `st` describes, owned by another account,
// is refused or cannot be opened: for one of root's in the user's own places
// (folder_not_users), "the file \"{path}\" belongs to root, not to this user
// (a run with sudo leaves that); give it back: sudo chown {user}: {word}";
// else another_users_file. EACCES.
IoError file_not_users(const std::filesystem::path& file, const struct stat& st);

// file_not_users for `file` when it exists and is not this user's.
std::optional<IoError> file_of_another_account(const std::filesystem::path& file);

// "{what} \"{path}\" is a symbolic link that another user made; it must be
// this user's alone (remove the link: rm \"{path}\")", as an error (EACCES).
IoError another_users_link(std::string_view what, const std::filesystem::path& path);

// `folder` as a path without links, walked from the root one name at a time:
// links on the way are followed when made_by_another_account does not hold
// for them, and every folder passed through must be one that others cannot
// change (others_may_change, nor an access list that lets another account
// or group write it: "chmod g-w" clears the list's mask). With `create_mode`, missing folders are made with that mode
// (less the umask) on the way; nothing is made past a refusal. Relative
// paths start at the working folder. Fails with another_users_link, "the
// folder \"{path}\" can be changed by other users; it must be this user's
// alone" (EACCES), or the system's reason (a missing folder, ENOTDIR, ELOOP).
std::expected<std::filesystem::path, IoError> trusted_folder(
    const std::filesystem::path& folder, std::optional<mode_t> create_mode = std::nullopt);

// The file that a write of `name` in `folder` (a path from trusted_folder)
// replaces: the name itself, or, for a link there that the user made, what it
// leads to when that is a regular file or a name not taken yet in an
// existing folder, by the same rules; a link to anything else (a folder, a
// device, a FIFO, a folder that does not exist) is itself replaced. The
// second member is true when a link was followed. Fails on a link another
// account made, at the name or on the way to what it leads to.
struct SaveTarget {
  std::filesystem::path path;
  bool through_link = false;
};
std::expected<SaveTarget, IoError> trusted_save_target(const std::filesystem::path& folder,
                                                       const std::filesystem::path& name);

// Opens the user's file `path` through the rule: its folder by
// trusted_folder (missing folders made with `folder_mode` when given), the
// name by trusted_save_target, then open(2) with `flags` and O_NOFOLLOW,
// O_CLOEXEC, O_NONBLOCK (a FIFO never blocks). Only a regular file is
// handed back, and only one of this user's (or the system's): a file that
// another account owns is refused, for reading as for writing. Opened for
// writing, a file of the user's with more access than `mode` (left by an
// earlier run) is given `mode`, and a new one is made with it; a read never
// changes the file's mode. `refused` tells the rule's refusals
// (say them to the user) from the system's failures (a missing file).
struct TrustedFile {
  platform::UniqueFd fd;
  std::filesystem::path path;  // what was opened, links resolved
  std::uint64_t size = 0;      // at the time of opening
};
struct TrustedOpenError {
  IoError error;
  bool refused = false;
};
std::expected<TrustedFile, TrustedOpenError> open_trusted_file(
    const std::filesystem::path& path, int flags, mode_t mode = 0600,
    std::optional<mode_t> folder_mode = std::nullopt);

// `folder` and its missing parents, made with exactly `mode`, through the
// rule (trusted_folder).
std::expected<void, IoError> make_trusted_folders(const std::filesystem::path& folder,
                                                  mode_t mode = 0700);

}  // namespace marl_core::appdata
