/*
 * Lays out the files and folder lists of a model hub below a root folder. add() writes a file's
 * content and records a JSON entry in lists_; write_lists() turns those entries into one `.index`
 * file per folder. The path helpers give request paths with a leading slash, which the writers
 * drop to get a place below the root. An edit made through entry() reaches the disk at the next
 * write_lists(), which add() also calls.
 */
#include "testing/model_hub.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "testing/temp_dir.h"

namespace marl_testing {
namespace {

std::string digest_hex(const EVP_MD* md, std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, md, nullptr);
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    char two[3];
    // Two lower-case digits per byte with the leading zero kept, so 0x0a becomes "0a"; the third
    // char holds the terminating null.
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

std::string folder_of(std::string_view repo_path) {
  // "onnx/model.onnx" gives "onnx"; a file at the top of the repository has no slash and gives an
  // empty folder.
  const auto slash = repo_path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(repo_path.substr(0, slash));
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return digest_hex(EVP_sha256(), bytes); }

std::string git_blob_id(std::string_view bytes) {
  std::string object = "blob " + std::to_string(bytes.size());
  // The null byte belongs to the hashed header and is appended by itself, since a string literal
  // would end at it. "hello" is hashed as "blob 5", the null, then "hello".
  object.push_back('\0');
  object.append(bytes);
  return digest_hex(EVP_sha1(), object);
}

std::string ModelHubFiles::file_path(std::string_view repository, std::string_view revision,
                                     std::string_view repo_path) {
  return "/" + std::string(repository) + "/resolve/" + std::string(revision) + "/" +
         std::string(repo_path);
}

std::string ModelHubFiles::list_path(std::string_view repository, std::string_view revision,
                                     std::string_view repo_path) {
  std::string path = "/api/models/" + std::string(repository) + "/tree/" + std::string(revision);
  const std::string folder = folder_of(repo_path);
  if (!folder.empty()) path += "/" + folder;
  return path;
}

void ModelHubFiles::add(std::string_view repository, std::string_view revision,
                        std::string_view repo_path, std::string_view bytes, bool large) {
  replace_bytes(repository, revision, repo_path, bytes);
  nlohmann::json e = {{"type", "file"}, {"path", repo_path}, {"size", bytes.size()}};
  if (large) {
    // A large file's git object is the small pointer file; its id is not
    // the content's.
    e["oid"] = git_blob_id("version https://git-lfs.github.com/spec/v1\n");
    e["lfs"] = {{"oid", sha256_hex(bytes)}, {"size", bytes.size()}, {"pointerSize", 134}};
  } else {
    e["oid"] = git_blob_id(bytes);
  }
  lists_[list_path(repository, revision, repo_path)][std::string(repo_path)] = std::move(e);
  write_lists();
}

void ModelHubFiles::replace_bytes(std::string_view repository, std::string_view revision,
                                  std::string_view repo_path, std::string_view bytes) const {
  // The leading slash must go: joining an absolute path to `root_` would replace the root instead
  // of extending it.
  write_file_bytes(root_ / file_path(repository, revision, repo_path).substr(1), bytes);
}

nlohmann::json& ModelHubFiles::entry(std::string_view repository, std::string_view revision,
                                     std::string_view repo_path) {
  // Throws std::out_of_range for a file that add() has not listed.
  return lists_.at(list_path(repository, revision, repo_path)).at(std::string(repo_path));
}

void ModelHubFiles::write_lists() const {
  // Every known list is written again, so what write_raw_list() put in a listed folder lasts until
  // the next add() or write_lists().
  for (const auto& [path, entries] : lists_) {
    nlohmann::json list = nlohmann::json::array();
    // A folder entry, as the hub lists sub-folders beside the files.
    list.push_back({{"type", "directory"}, {"path", "unrelated"}, {"size", 0}});
    for (const auto& [name, e] : entries) list.push_back(e);
    write_file_bytes(root_ / path.substr(1) / ".index", list.dump());
  }
}

void ModelHubFiles::write_raw_list(std::string_view repository, std::string_view revision,
                                   std::string_view repo_path, std::string_view text) const {
  write_file_bytes(root_ / list_path(repository, revision, repo_path).substr(1) / ".index", text);
}

}  // namespace marl_testing
