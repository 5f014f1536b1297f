#pragma once

// Records shared by the update check, the download and the apply.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "runtime/app_version.h"

namespace marl_core::update {

// The version this build reports to the update host and compares against.
inline constexpr std::string_view application_version = runtime::application_version;
// This build's key in the manifest's `files` and in the check's query.
inline constexpr std::string_view platform_key = "linux-x64";

// A failure of the update. `message` is a short lower-case text ("the download
// was cut short") that the UI places inside its own sentence.
struct UpdateError {
  std::string message;
};

// One release archive of the manifest.
struct Artifact {
  std::uint64_t size = 0;
  std::string sha256;
  std::optional<std::string> version;
  std::optional<std::string> name;

  friend bool operator==(const Artifact&, const Artifact&) = default;
};

// The release manifest ("/latest.json" on the update host).
struct Latest {
  std::string version;
  std::map<std::string, Artifact> files;

  friend bool operator==(const Latest&, const Latest&) = default;
};

// Where the running copy is installed.
struct InstallLocation {
  std::filesystem::path dir;       // canonical folder of the executable
  std::filesystem::path exe_name;  // the executable's path relative to `dir`
};

// An update unpacked and checked, waiting to be moved into place once the
// UI event loop has ended.
struct PendingUpdate {
  std::filesystem::path install_dir;
  std::filesystem::path staged_root;  // the new application folder below .update
  std::filesystem::path exe_path;     // install_dir / exe_name

  friend bool operator==(const PendingUpdate&, const PendingUpdate&) = default;
};

inline PendingUpdate new_pending_update(const std::filesystem::path& install_dir,
                                        const std::filesystem::path& exe_name,
                                        const std::filesystem::path& staged_root) {
  return PendingUpdate{install_dir, staged_root, install_dir / exe_name};
}

}  // namespace marl_core::update
