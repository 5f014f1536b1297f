#pragma once

// Where the native resources live: the folder "models" (OCR and layout models,
// the OCR dictionary), libpdfium.so and libonnxruntime.so.1.
//
// One executable serves three layouts: an installed copy (resources beside the
// executable), a bundle whose executable sits beside "Resources" or "lib", and
// a developer tree with dist-runtime/x86_64-unknown-linux-gnu.
//
// Native libraries are loaded by absolute path only: a bare library name would
// make dlopen search the system's library path, and a folder that was reached
// only through the final "." fallback is not trusted to hold our libraries.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marl_core::runtime {

// The folder for the developer tree's resources, below "dist-runtime".
inline constexpr std::string_view kTargetTriple = "x86_64-unknown-linux-gnu";

struct ResourceDir {
  std::filesystem::path path;  // as built: not canonical, maybe relative
  bool fallback = false;       // true when nothing matched and "." was returned
};

// What the lookup reads from the process; tests fill it by hand.
struct ResourceLookupInput {
  std::optional<std::string> env_value;           // MARLPDF_RESOURCE_DIR (raw bytes)
  std::optional<std::filesystem::path> exe_path;  // the running executable
  // Folder against which relative candidates are tested for existence; empty
  // means the current working folder. Returned paths stay relative either way.
  std::filesystem::path working_dir;
};

// The input of the running process: the environment variable, /proc/self/exe
// and the current working folder.
ResourceLookupInput current_resource_lookup_input();

// The first of, in order:
//  1. MARLPDF_RESOURCE_DIR when set, valid UTF-8 and naming an existing entry
//     (file or folder), returned unchanged;
//  2. the executable's folder D when D holds "models" or "libpdfium.so";
//  3. D/../Resources when it exists;
//  4. D/../lib when it exists and holds "models";
//  5. dist-runtime/x86_64-unknown-linux-gnu (relative to the working folder);
//  6. ../../dist-runtime/x86_64-unknown-linux-gnu;
//  7. "." (marked `fallback`).
// Existence follows links; any error counts as absent. Never fails, logs
// nothing, caches nothing.
ResourceDir locate_resource_dir(const ResourceLookupInput& input);

// locate_resource_dir(current_resource_lookup_input()).path
std::filesystem::path find_resource_dir();

struct ResourceError {
  std::string message;
};

// The absolute path of `file_name` (for example "libpdfium.so") inside the
// resource folder of `dir`. Fails when `dir` is the "." fallback or the file is
// not there; callers then report their own missing-library error. The result
// is always absolute, so dlopen never searches the library path with it.
std::expected<std::filesystem::path, ResourceError> resource_library_path(
    const ResourceDir& dir, std::string_view file_name);

// Same, for the running process's resource folder.
std::expected<std::filesystem::path, ResourceError> resource_library_path(
    std::string_view file_name);

}  // namespace marl_core::runtime
