#pragma once

// Moving a staged update into place, rolling it back when a move fails, and
// removing what an update leaves behind.
//
// Folders beside the executable during an update:
//   .update             the staging folder; the new files wait in it
//   .update-old         every installed file that a new one replaces
//   .update-unfinished  a marker file that exists while files are being moved
//                       and stays when a rollback could not put every file
//                       back; while it exists no leftover is ever deleted

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "update/update_types.h"

namespace marl_core::update {

// The moves that have succeeded during one apply, in order: (from, to).
using MoveJournal = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Appends the path of every entry below `folder` that is not a real folder
// (links are appended, never followed). Stops at the first error, keeping
// what was appended so far.
std::expected<void, UpdateError> list_files_recursive(const std::filesystem::path& folder,
                                                      std::vector<std::filesystem::path>& out);

// Creates the parent folders of `to`, renames `from` to `to` (replacing a
// file there) and records the move in `journal`.
std::expected<void, UpdateError> move_and_record(MoveJournal& journal,
                                                 const std::filesystem::path& from,
                                                 const std::filesystem::path& to);

// Moves every file below `staged_root` over the installed one, which goes to
// ".update-old" under the same relative path first. When a move fails, every
// move made so far is undone in reverse order and the failure's text is
// returned. Files of the install folder without a new counterpart are kept.
// Refuses to start while ".update-unfinished" remains from an earlier apply.
std::expected<void, UpdateError> apply_staged_update(const PendingUpdate& update);

// Removes ".update-old" and ".update" beside the running executable (or
// `exe`), unless an update was left unfinished; ignores every failure.
void remove_update_leftovers();
void remove_update_leftovers(const std::filesystem::path& exe);

// Starts `exe` with the single argument "--wait-for-exit" and does not wait
// for it; returns its process id.
std::expected<pid_t, UpdateError> start_after_update(const std::filesystem::path& exe);

// The end of a run with a staged update: applies it (logging "update not
// applied: {}" on failure, after which the old files are back) and starts the
// program at `exe_path` with "--wait-for-exit" either way. Returns the new
// process's id, or nothing when it could not be started (logged as "restart
// after update failed: {}"). Both lines go to `log_target`: the GUI's stop
// reports them as its own.
std::optional<pid_t> finish_pending_update(const PendingUpdate& update,
                                           std::string_view log_target = "marl_core::update");

}  // namespace marl_core::update
