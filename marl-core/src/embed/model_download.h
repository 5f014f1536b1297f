#pragma once

// Fetching a profile's missing model files from the model hub.
//
// Every missing file of the profile is streamed over HTTPS into a temporary
// file of the profile folder while it is hashed; a body larger than the
// catalogue size is refused; the digest is compared before the file is
// renamed into place, so a failure never leaves a partial or unchecked file
// under a catalogue name. The digest a file must have comes from, in this
// order: the catalogue row, the record of an earlier verified download of
// the same revision (recorded_digests.h), or the hub's file list at the
// row's pinned revision (hub_listing.h), whose size must also equal the
// catalogue's. Files found present are neither fetched nor checked.
//
// DownloadState (download_state.h) runs this on the blocking pool; nothing
// else should call it while a download of the same profile runs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "embed/catalogue.h"
#include "update/http_get.h"

namespace marl_core::embed {

struct DownloadSettings {
  std::filesystem::path models_dir;
  std::string hub_base;  // model_hub_base() in the application
  update::HttpOptions http = default_http_options();
  // The rows to fetch, embedder rows first; empty means the catalogue's.
  std::vector<ModelFile> files;

  static update::HttpOptions default_http_options();
};

// The application's settings for `models_dir`: the hub of model_hub_base()
// and, only while MARLPDF_MODEL_HUB replaces the hub, the certificates of
// MARLPDF_MODEL_HUB_CA (a PEM file) in place of the system's.
DownloadSettings default_download_settings(std::filesystem::path models_dir);

// Bytes done (catalogue sizes of files found present plus bytes received)
// and the profile's total. `report` is true where the progress is worth
// telling: each time at least 1 MiB has come in since the last report, and
// once with done == total after the last file.
using DownloadProgressFn =
    std::function<void(std::uint64_t done, std::uint64_t total, bool report)>;

// Fetches every missing file of the profile (or of settings.files); stops at
// the first failure. Returns the failure message, which begins with the
// file's name for everything that concerns one file; none on success. Runs
// on the calling thread and blocks on the network and the disk.
std::optional<std::string> download_model_files(EmbeddingProfile profile,
                                                const DownloadSettings& settings,
                                                const DownloadProgressFn& progress);

}  // namespace marl_core::embed
