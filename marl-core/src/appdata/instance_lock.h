#pragma once

// The single-instance lock: "instance.lock" directly in the data folder
// (AppDirs::data_local), beside the index it guards. Every process of the
// user that opens one index meets the one lock of that index, whatever else
// its environment holds (a desktop session's runtime folder, or none under
// sudo -u or ssh), so two instances never write one index. The data folder
// is 0700 and the lock 0600 (appdata::prepare_app_dirs): whoever can open the
// lock can hold it and keep the user's window from opening.
//
// The lock is flock(LOCK_EX) on an open of the file, released when the
// descriptor is closed or the process ends; the file itself stays. The
// descriptor is close-on-exec, so no child process (a worker, the executable
// started after an update) inherits it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace marl_core::appdata {

inline constexpr std::string_view kInstanceLockName = "instance.lock";

// The open lock file; while `locked` the process holds the instance lock,
// which ends when the object goes away.
struct InstanceLock {
  platform::UniqueFd file;
  bool locked = false;
};

// Opens "instance.lock" in `folder` (created 0600 when missing; an own older
// one is made 0600; a link, or a file of another user, is an error) and takes
// the exclusive lock. Without `wait_for_exit` a lock held by another process
// gives an unlocked InstanceLock ("held elsewhere"); with it the call blocks
// until the lock is granted. Errors: the file cannot be opened, or locking
// fails for another reason. Blocking I/O; any thread.
std::expected<InstanceLock, std::string> acquire_instance_lock(const std::filesystem::path& folder,
                                                               bool wait_for_exit);

// Whether a running instance holds the lock in `folder` now. Creates
// nothing and follows no link: no lock file, or one that cannot be opened,
// means no. Blocking I/O; any thread.
bool instance_lock_held(const std::filesystem::path& folder);

// Earlier builds kept the lock in "$XDG_RUNTIME_DIR/MarlPdf" when the
// variable was set. The executable such a build starts after an update waits
// here, too, until that lock is let go. Only a folder and a lock file of this
// user are waited on, reached without following a link: a folder another
// account planted in a shared runtime folder is left alone. Returns at once
// when there is none. Blocking.
void wait_for_runtime_folder_lock_of_earlier_builds();

}  // namespace marl_core::appdata
