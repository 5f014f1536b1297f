#pragma once

// A model hub laid out below a folder for HttpsServer to serve: the files of
// repositories at revisions ("/{organisation}/{repository}/resolve/{revision}/{path}")
// and the hub's file list of each folder at a revision
// ("/api/models/{organisation}/{repository}/tree/{revision}[/{folder}]"), which
// gives each file's size and digest: the SHA-256 for a large file, the git
// blob id for the others. Digests are computed here with OpenSSL.
//
//   marl_testing::ModelHubFiles hub(root.path());
//   hub.add("org/repo", "rev1", "onnx/model.onnx", bytes, /*large=*/true);
//   hub.entry("org/repo", "rev1", "onnx/model.onnx")["lfs"]["oid"] = "00...";
//   hub.write_lists();

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace marl_testing {

std::string sha256_hex(std::string_view bytes);
// SHA-1 over "blob <size>\0" and the bytes, as git names a file's content.
std::string git_blob_id(std::string_view bytes);

class ModelHubFiles {
 public:
  explicit ModelHubFiles(std::filesystem::path root) : root_(std::move(root)) {}

  // Serves `bytes` at the file's address and lists it in its folder; writes
  // the lists.
  void add(std::string_view repository, std::string_view revision, std::string_view repo_path,
           std::string_view bytes, bool large);
  // Serves other bytes at the file's address; the list stays as it was.
  void replace_bytes(std::string_view repository, std::string_view revision,
                     std::string_view repo_path, std::string_view bytes) const;
  // The list entry of an added file; changes take effect with write_lists().
  nlohmann::json& entry(std::string_view repository, std::string_view revision,
                        std::string_view repo_path);
  void write_lists() const;
  // Serves `text` as the list of the folder holding `repo_path`.
  void write_raw_list(std::string_view repository, std::string_view revision,
                      std::string_view repo_path, std::string_view text) const;

  // Request paths of a file and of the list of its folder.
  static std::string file_path(std::string_view repository, std::string_view revision,
                               std::string_view repo_path);
  static std::string list_path(std::string_view repository, std::string_view revision,
                               std::string_view repo_path);

 private:
  std::filesystem::path root_;
  // List request path -> repo_path -> entry.
  std::map<std::string, std::map<std::string, nlohmann::json>> lists_;
};

}  // namespace marl_testing
