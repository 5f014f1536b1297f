#pragma once

// What a model that its worker cannot load is checked against: the digest
// each file had when a download verified it and put it in place (the
// catalogue's, or the one recorded beside the files, recorded_digests.h).
// A file that no longer matches was damaged on disk and is fetched again; a
// model whose files all match is as the hub published it, and trying it
// again would fail again.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "embed/catalogue.h"
#include "embed/model_download.h"

namespace marl_core::embed {

// The embedder rows of `profile` as `settings` downloads them (its own rows
// when it names any, else the catalogue's).
std::vector<ModelFile> downloaded_embedder_rows(EmbeddingProfile profile,
                                                const DownloadSettings& settings);

// The names of the rows' files in `profile_dir` that are present but whose
// SHA-256 is not the one they were installed with. A file with no digest to
// be checked against (no catalogue digest, no record) cannot be told
// damaged and is not listed. Reads each file whole.
std::vector<std::string> files_unlike_their_digest(const std::filesystem::path& profile_dir,
                                                   std::span<const ModelFile> rows);

// One text that changes when one of the rows' files in `profile_dir` is
// replaced, written, removed or added (name, size, modification time, inode).
std::string model_files_stamp(const std::filesystem::path& profile_dir,
                              std::span<const ModelFile> rows);

}  // namespace marl_core::embed
