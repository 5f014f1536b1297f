#pragma once

// Downloading, verifying, unpacking and staging an update.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_check.h"
#include "update/update_types.h"

namespace marl_core::update {

// Finds the folder of the running executable (/proc/self/exe). Only a copy
// with a folder "models" beside its executable may update itself; any other
// fails with "this copy was not installed from a release archive".
std::expected<InstallLocation, UpdateError> find_install_dir();
// The same for a given executable path.
std::expected<InstallLocation, UpdateError> find_install_dir(const std::filesystem::path& exe);

// The new application folder inside the unpacked archive: its only entry,
// which must hold a file at `exe_name`. Nothing when the layout differs.
std::optional<std::filesystem::path> find_unpacked_root(const std::filesystem::path& unpacked,
                                                        const std::filesystem::path& exe_name);

// The archive's file name: the entry's `name` when it is made only of ASCII
// letters, digits, ".", "_" and "-" and names a file (not empty, not only
// dots); else "MarlPdf-{version}-linux-x64.zip".
std::string archive_file_name(const Artifact& artifact, std::string_view offered);

// Receives the download's progress in percent (posted to the UI thread).
using ProgressFn = std::function<void(unsigned percent)>;

// Downloads "{host}/dl/{file_name}" into `staging`, checking the size and
// SHA-256 of `artifact` while it streams, and only then unpacks it into
// `staging`/unpacked and checks the layout. Failure texts: "the download is
// larger than expected", "the download was cut short", "the download does not
// match its SHA-256 checksum", "cannot unpack {}: {}", "{} does not have the
// expected layout", the HTTP client's or the system's text. Blocks.
std::expected<PendingUpdate, UpdateError> download_and_unpack_update(
    const std::filesystem::path& staging, const std::string& file_name, const Artifact& artifact,
    const std::filesystem::path& install_dir, const std::filesystem::path& exe_name,
    const UpdateEndpoint& endpoint, const ProgressFn& progress);

// One whole install attempt for the executable at `exe` (the running one
// when empty): find the install folder, look the release up again, choose the
// archive, prepare ".update" and download and unpack into it. On a failure
// after ".update" was prepared, ".update" is removed again.
std::expected<PendingUpdate, UpdateError> install_update(const UpdateEndpoint& endpoint,
                                                         const std::filesystem::path& exe,
                                                         std::string_view current_version,
                                                         const ProgressFn& progress);

// What the install thread posts to the UI thread; the controller binds these
// to the main window (empty functions are skipped).
struct InstallUi {
  ProgressFn show_progress;
  std::function<void()> show_restarting;
  std::function<void()> quit_event_loop;
  std::function<void(const std::string& failure)> show_failure;
};

// Body of the install thread: runs install_update with the application
// version; on success fills the pending-update slot, shows "Restarting…" and
// ends the event loop; on failure logs "update failed: {}" and shows it.
void update_install_thread(const UpdateEndpoint& endpoint, const InstallUi& ui,
                           const std::filesystem::path& exe = {});

// The process-wide slot of the staged update. It is filled once; a second
// fill is ignored (returns false) and leaves the first record.
bool store_pending_update(const PendingUpdate& update);
std::optional<PendingUpdate> pending_update();

}  // namespace marl_core::update
