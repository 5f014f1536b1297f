#pragma once

// The SHA-256 of every model file a download verified and installed, kept
// beside the models in the profile folder ("digests.json"), so that a later
// download of the same file at the same revision (a repair after the file
// was lost) is checked against it without asking the hub again.
//
//   {"files": {"model.onnx": {"repository": "MongoDB/mdbr-leaf-ir",
//     "revision": "4262...", "path": "onnx/model_quantized.onnx",
//     "size": 220597, "sha256": "<64 hex>"}}}
//
// A record counts only for the same repository, revision, path and size as
// the catalogue row. A file that cannot be read or parsed counts as no
// record. Called from the download task only.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "embed/catalogue.h"

namespace marl_core::embed {

inline constexpr std::string_view kRecordedDigestsFile = "digests.json";

std::optional<std::string> recorded_sha256(const std::filesystem::path& profile_dir,
                                           const ModelFile& row);

// Adds or replaces the row's record; the file is replaced atomically, and
// the records of other files are kept.
std::expected<void, std::string> record_sha256(const std::filesystem::path& profile_dir,
                                               const ModelFile& row, std::string_view sha256);

}  // namespace marl_core::embed
