/*
 * Maps each embedding profile to fixed tables of model files and derives the rest from them:
 * download addresses, byte totals, folder paths, presence tests and the clean-up of the models
 * folder. A profile's id is also the name of its folder, so model_id and parse_model_id must stay
 * inverse to each other, or the clean-up would take a live folder for a stale one.
 * EmbeddingProfile::None has an empty id and empty tables, which callers have to rule out before
 * they build paths or test presence.
 */
#include "embed/catalogue.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <system_error>

#include "embed/recorded_digests.h"
#include "paths/path_key.h"
#include "runtime/logging.h"

namespace marl_core::embed {
namespace {

// Changing an id also moves the profile's folder: the presence tests then look in the new place,
// and the next clean-up removes the folder with the old name.
constexpr std::string_view kEnglishId = "mdbr-leaf-ir-q8";
constexpr std::string_view kMultilingualId = "granite-97m-multilingual-r2-q8";

constexpr std::string_view kLeaf = "MongoDB/mdbr-leaf-ir";
constexpr std::string_view kLeafRev = "4262131b32c3182bd06e67e92ae69d7bd66e0c5c";
constexpr std::string_view kGranite = "ibm-granite/granite-embedding-97m-multilingual-r2";
constexpr std::string_view kGraniteRev = "835ad14087e140460703cf0fae09f97d469d65c2";
constexpr std::string_view kEttin = "cross-encoder/ettin-reranker-17m-v1";
constexpr std::string_view kEttinRev = "9e4aa35321a6dd1a43ca313f500c4b4f7cfb5cc6";
constexpr std::string_view kMarco = "SugoLabs/mmarco-mMiniLMv2-L12-H384-v1";
constexpr std::string_view kMarcoRev = "6772eee1ea62dc82e1fcaaf3ed90c269fdcb1fcf";

// The digests of the published files could not be learned where this
// catalogue was written. Each row pins a revision and a size instead: the
// download checks such a file against the hub's file list at that revision
// (model_download.h), which binds the bytes to that commit.
constexpr std::string_view kUnknownDigest = "";

// An ONNX model finds its external data by a file name stored inside the model. The data row
// therefore keeps its published name, while the model itself is saved as model.onnx.
constexpr ModelFile kEnglishEmbedder[] = {
    {"model.onnx", kLeaf, kLeafRev, "onnx/model_quantized.onnx", kUnknownDigest, 220597},
    {"model_quantized.onnx_data", kLeaf, kLeafRev, "onnx/model_quantized.onnx_data", kUnknownDigest, 22954752},
    {"tokenizer.json", kLeaf, kLeafRev, "tokenizer.json", kUnknownDigest, 711661},
};
constexpr ModelFile kMultilingualEmbedder[] = {
    {"model.onnx", kGranite, kGraniteRev, "onnx/model_quint8_avx2.onnx", kUnknownDigest, 98247878},
    {"tokenizer.json", kGranite, kGraniteRev, "tokenizer.json", kUnknownDigest, 25301672},
};
constexpr ModelFile kEnglishReranker[] = {
    {"reranker.onnx", kEttin, kEttinRev, "onnx/model_quint8_avx2.onnx", kUnknownDigest, 17127703},
    {"reranker_tokenizer.json", kEttin, kEttinRev, "tokenizer.json", kUnknownDigest, 3583327},
    {"reranker_head_dense.safetensors", kEttin, kEttinRev, "2_Dense/model.safetensors", kUnknownDigest, 262232},
    {"reranker_head_norm.safetensors", kEttin, kEttinRev, "3_LayerNorm/model.safetensors", kUnknownDigest, 2200},
    {"reranker_head_out.safetensors", kEttin, kEttinRev, "4_Dense/model.safetensors", kUnknownDigest, 1172},
};
constexpr ModelFile kMultilingualReranker[] = {
    {"reranker.onnx", kMarco, kMarcoRev, "onnx/model_quantized.onnx", kUnknownDigest, 118235028},
    {"reranker_tokenizer.json", kMarco, kMarcoRev, "tokenizer.json", kUnknownDigest, 17082734},
};

// Stops at the first absent file. An empty table counts as complete, so callers must turn away
// None first.
bool files_present(std::span<const ModelFile> table, const std::filesystem::path& dir) {
  for (const auto& row : table) {
    if (!model_file_present(dir / row.file_name)) return false;
  }
  return true;
}

// Looks only at the tables of the given profile, so a file name that belongs to the other profile
// does not count as known.
bool in_tables(EmbeddingProfile profile, std::string_view name) {
  for (const auto& row : embedder_files(profile)) {
    if (row.file_name == name) return true;
  }
  for (const auto& row : reranker_files(profile)) {
    if (row.file_name == name) return true;
  }
  return false;
}

}  // namespace

std::string model_hub_base() {
  // A variable that is set but empty is treated like an unset one.
  if (const char* v = std::getenv("MARLPDF_MODEL_HUB"); v != nullptr && *v != '\0') {
    // Trailing slashes are cut off because model_file_url puts its own slash after the base;
    // otherwise the address would hold a double one.
    std::string base(v);
    while (base.ends_with('/')) base.pop_back();
    return base;
  }
  return std::string(kDefaultModelHub);
}

// The parts are joined as they are, without escaping, so table entries must already be fit for a
// URL.
std::string model_file_url(std::string_view hub_base, const ModelFile& file) {
  return fmt::format("{}/{}/resolve/{}/{}", hub_base, file.repository, file.revision, file.repo_path);
}

std::string_view model_id(EmbeddingProfile profile) {
  switch (profile) {
    case EmbeddingProfile::English: return kEnglishId;
    case EmbeddingProfile::Multilingual: return kMultilingualId;
    case EmbeddingProfile::None: break;
  }
  return {};
}

// The comparison is exact, including case. Any other text, not only the empty one, gives None.
EmbeddingProfile parse_model_id(std::string_view text) {
  if (text == kEnglishId) return EmbeddingProfile::English;
  if (text == kMultilingualId) return EmbeddingProfile::Multilingual;
  return EmbeddingProfile::None;
}

// The spans refer to constant arrays that live as long as the program, so callers may keep them.
std::span<const ModelFile> embedder_files(EmbeddingProfile profile) {
  switch (profile) {
    case EmbeddingProfile::English: return kEnglishEmbedder;
    case EmbeddingProfile::Multilingual: return kMultilingualEmbedder;
    case EmbeddingProfile::None: break;
  }
  return {};
}

std::span<const ModelFile> reranker_files(EmbeddingProfile profile) {
  switch (profile) {
    case EmbeddingProfile::English: return kEnglishReranker;
    case EmbeddingProfile::Multilingual: return kMultilingualReranker;
    case EmbeddingProfile::None: break;
  }
  return {};
}

std::vector<ModelFile> all_model_files(EmbeddingProfile profile) {
  // begin() and end() come from two separate calls. That is valid because both spans cover the
  // same static array.
  std::vector<ModelFile> out(embedder_files(profile).begin(), embedder_files(profile).end());
  out.insert(out.end(), reranker_files(profile).begin(), reranker_files(profile).end());
  return out;
}

std::uint64_t total_model_bytes(EmbeddingProfile profile) {
  std::uint64_t total = 0;
  for (const auto& row : all_model_files(profile)) total += row.size;
  return total;
}

// For None the id is empty and the result is the models folder itself, not a folder below it.
std::filesystem::path model_dir_for_profile(EmbeddingProfile profile, const std::filesystem::path& models_dir) {
  return models_dir / std::string(model_id(profile));
}

bool model_file_present(const std::filesystem::path& path) {
  std::error_code ec;
  // status follows links, so a link counts as what it points to, and a dangling link counts as
  // absent.
  const auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return false;
  return !std::filesystem::is_directory(st);
}

bool embedding_model_files(EmbeddingProfile profile, const std::filesystem::path& models_dir) {
  // Without this check None would be reported as complete, since files_present finds nothing
  // missing in an empty table.
  if (profile == EmbeddingProfile::None) return false;
  return files_present(embedder_files(profile), model_dir_for_profile(profile, models_dir));
}

bool reranker_model_files(EmbeddingProfile profile, const std::filesystem::path& models_dir) {
  if (profile == EmbeddingProfile::None) return false;
  return files_present(reranker_files(profile), model_dir_for_profile(profile, models_dir));
}

namespace {

// Removes a file or a folder with its contents (a link is removed, never
// followed) and logs the outcome.
void remove_stale_model_path(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  // status sees through a link, so a link to a folder looks like a folder here. The extra
  // is_symlink test sends it to the plain remove below, which takes away the link and leaves the
  // target alone.
  const bool real_folder = !ec && std::filesystem::is_directory(st) && !std::filesystem::is_symlink(path, ec);
  // An error left by the probes is not the outcome. Only the removal itself decides which message
  // is logged.
  ec.clear();
  if (real_folder) {
    std::filesystem::remove_all(path, ec);
  } else {
    std::filesystem::remove(path, ec);
  }
  auto log = runtime::logger_for("marl_core::embed");
  if (ec) {
    log->warn("could not remove {}: {}", paths::path_display_text(path), ec.message());
  } else {
    log->info("removed obsolete model data {}", paths::path_display_text(path));
  }
}

}  // namespace

// Works in two passes: the first walks the folders and collects stale paths, the second removes
// them. Only names are compared, so a folder that bears a catalogue file's name is kept.
void prune_model_dirs(const std::filesystem::path& models_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator top(models_dir, ec);
  // A models folder that is missing or cannot be opened means there is nothing to clean, and it is
  // not created.
  if (ec) return;
  // Deletion waits until the walk is over, because the standard leaves open whether a directory
  // iterator notices entries removed while it runs.
  std::vector<std::filesystem::path> stale;
  for (auto it = top; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    const std::string name = path.filename().string();
    const EmbeddingProfile profile = parse_model_id(name);
    if (profile == EmbeddingProfile::None) {
      // At the top level neither a temporary name nor the digest record is spared. Those
      // exceptions hold only inside a profile folder.
      stale.push_back(path);
      continue;
    }
    std::error_code inner_ec;
    std::filesystem::directory_iterator inner(path, inner_ec);
    // An entry with a profile's name that cannot be opened as a folder, such as a plain file, is
    // left in place.
    if (inner_ec) continue;
    for (auto jt = inner; jt != std::filesystem::directory_iterator(); jt.increment(inner_ec)) {
      if (inner_ec) break;
      const std::string entry = jt->path().filename().string();
      if (in_tables(profile, entry) || entry == kRecordedDigestsFile) continue;
      // The prefix alone is enough, so an entry called exactly ".tmp" stays as well.
      if (entry.size() >= 4 && entry.starts_with(".tmp")) continue;
      stale.push_back(jt->path());
    }
  }
  // A removal that fails is logged, and the loop goes on with the next path.
  for (const auto& path : stale) remove_stale_model_path(path);
}

}  // namespace marl_core::embed
