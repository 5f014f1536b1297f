#pragma once

// The two embedding profiles of search by meaning and the catalogue of model
// files each one needs: where a file comes from on the model hub, its
// digest and size, and where it is kept below the models folder. Also the
// presence tests (is a profile complete on disk) and the clean-up of the
// models folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embed/embedding_profile.h"

namespace marl_core::embed {

struct ModelFile {
  std::string_view file_name;  // name inside the profile folder
  std::string_view repository; // "organisation/repository"
  std::string_view revision;
  std::string_view repo_path;  // path inside the repository
  std::string_view sha256;     // lowercase hex; empty: the hub's file list gives it
  std::uint64_t size = 0;
};

// The public model hub; MARLPDF_MODEL_HUB replaces it (tests point it at a
// loopback server).
inline constexpr std::string_view kDefaultModelHub = "https://huggingface.co";
std::string model_hub_base();

// base + "/" + repository + "/resolve/" + revision + "/" + repo_path.
std::string model_file_url(std::string_view hub_base, const ModelFile& file);

// "mdbr-leaf-ir-q8", "granite-97m-multilingual-r2-q8"; empty for None.
std::string_view model_id(EmbeddingProfile profile);
EmbeddingProfile parse_model_id(std::string_view text);

std::span<const ModelFile> embedder_files(EmbeddingProfile profile);
std::span<const ModelFile> reranker_files(EmbeddingProfile profile);
// Embedder rows, then reranker rows.
std::vector<ModelFile> all_model_files(EmbeddingProfile profile);
std::uint64_t total_model_bytes(EmbeddingProfile profile);

std::filesystem::path model_dir_for_profile(EmbeddingProfile profile, const std::filesystem::path& models_dir);

// True when every embedder (reranker) file of the profile is present: its
// metadata can be read (following links) and it is not a folder. Size and
// digest are not looked at. Never fails; any error reads as absent.
bool embedding_model_files(EmbeddingProfile profile, const std::filesystem::path& models_dir);
bool reranker_model_files(EmbeddingProfile profile, const std::filesystem::path& models_dir);

// The presence test of one file, shared with the download.
bool model_file_present(const std::filesystem::path& path);

// Removes from the models folder everything that is not catalogue data:
// inside a profile folder, names of that profile's tables and names
// beginning with ".tmp" stay; everything else, and everything at the top
// level that is not a profile folder, goes. The record of verified digests
// ("digests.json") stays too.
void prune_model_dirs(const std::filesystem::path& models_dir);

}  // namespace marl_core::embed
