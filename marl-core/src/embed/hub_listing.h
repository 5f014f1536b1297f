#pragma once

// The model hub's file list of one folder of a repository at a pinned
// revision. For every file it gives the size and a digest that binds the
// content to that revision: the SHA-256 for files kept in the hub's
// large-file storage ("lfs"), the git blob id for the others. A download of
// a catalogue row without a digest of its own is checked against it.
//
//   GET {hub}/api/models/{organisation}/{repository}/tree/{revision}[/{folder}]
//   [{"type": "file", "path": "onnx/model.onnx", "size": 220597, "oid": "<40 hex>",
//     "lfs": {"oid": "<64 hex>", "size": 220597}}, ...]

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "embed/catalogue.h"
#include "update/http_get.h"

namespace marl_core::embed {

// A list longer than this is refused (a folder of a model repository lists
// a few dozen files).
inline constexpr std::size_t kHubListingLimit = 4U << 20U;

struct ListedFile {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> lfs_size;
  std::string lfs_sha256;  // lowercase hex; empty when the file is kept in git
  std::string git_oid;     // lowercase hex; empty for a large file
};

// The address of the list of the folder that holds `row.repo_path` (no
// folder part for a file at the repository's top).
std::string hub_listing_url(std::string_view hub_base, const ModelFile& row);

// Reads a list, at most kHubListingLimit bytes, over https only (redirects
// included). Failure texts begin "could not read the model hub's file list".
std::expected<std::string, std::string> fetch_hub_listing(std::string_view url,
                                                          const update::HttpOptions& http);

// Finds the file entry whose path is `repo_path` exactly. A large file's
// entry must carry a 64-hex SHA-256, any other a 40-hex git blob id (either
// case is accepted and given back lowercase). Failure texts say what is
// wrong with the list; they do not name the catalogue file.
std::expected<ListedFile, std::string> find_listed_file(std::string_view listing,
                                                        std::string_view repo_path);

}  // namespace marl_core::embed
