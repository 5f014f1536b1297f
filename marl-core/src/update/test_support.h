#pragma once

// Helpers shared by the update tests: files, zip archives, digests, and an
// installed copy with a release published on the loopback server.

#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "testing/https_server.h"
#include "testing/temp_dir.h"
#include "update/update_check.h"

namespace marl_core::update::testing_support {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

// One entry of a test archive.
struct ZipEntry {
  enum class Kind { File, Folder, Link };
  std::string name;
  std::string content;  // a file's bytes or a link's target
  Kind kind = Kind::File;
  unsigned mode = 0644;
  bool stored = false;  // not compressed (lets a test find and damage the bytes)
};

inline ZipEntry file_entry(std::string name, std::string content, unsigned mode = 0644) {
  return ZipEntry{std::move(name), std::move(content), ZipEntry::Kind::File, mode, false};
}
inline ZipEntry folder_entry(std::string name) {
  return ZipEntry{std::move(name), "", ZipEntry::Kind::Folder, 0755, false};
}
inline ZipEntry link_entry(std::string name, std::string target) {
  return ZipEntry{std::move(name), std::move(target), ZipEntry::Kind::Link, 0777, false};
}

// Writes a zip archive with Unix attributes, as a release build makes it.
inline void make_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  fs::create_directories(path.parent_path());
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw std::runtime_error("zip_open failed");
  for (const auto& e : entries) {
    zip_int64_t index;
    unsigned type = 0;
    if (e.kind == ZipEntry::Kind::Folder) {
      index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
      type = S_IFDIR;
    } else {
      zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
      index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      type = e.kind == ZipEntry::Kind::Link ? S_IFLNK : S_IFREG;
      if (index >= 0 && e.stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(z));
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>((type | e.mode) << 16));
  }
  if (zip_close(z) != 0) throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(z));
}

// An installed copy (folder with "models" and the stand-in executable "app")
// and a loopback update host serving "/latest.json" and "/dl/...".
class UpdateScene {
 public:
  UpdateScene() : server_(host_root_.path()) {
    fs::create_directories(install_dir() / "models");
    write_file(install_dir() / "models" / "model.onnx", "old model");
    fs::copy_file(MARL_UPDATE_PROBE, exe_path());
    write_file(install_dir() / "version.txt", "0.5.1\n");
    write_file(install_dir() / "notes.txt", "kept by the user\n");
  }

  fs::path install_dir() const { return install_.path() / "MarlPdf"; }
  fs::path exe_path() const { return install_dir() / "app"; }
  const fs::path& host_root() const { return host_root_.path(); }
  marl_testing::HttpsServer& server() { return server_; }

  UpdateEndpoint endpoint() {
    UpdateEndpoint e;
    e.host = server_.origin();
    e.ca_file = server_.ca_file().string();
    return e;
  }

  // The entries of a good release archive for `version`.
  static std::vector<ZipEntry> release_entries(const std::string& version) {
    std::string folder = "MarlPdf-" + version + "/";
    return {folder_entry(folder),
            file_entry(folder + "app", read_file(MARL_UPDATE_PROBE), 0755),
            file_entry(folder + "version.txt", version + "\n"),
            file_entry(folder + "models/model.onnx", "new model"),
            file_entry(folder + "lib/helper.txt", "a file only the new version has")};
  }

  // Publishes `archive` as /dl/`name` and a manifest offering `version` with
  // an entry whose size and digest match unless overridden.
  std::string publish(const std::string& version, const fs::path& archive, const std::string& name,
                      const std::string& extra_entry_json = "") {
    std::string bytes = read_file(archive);
    write_file(host_root() / "dl" / name, bytes);
    std::string manifest = fmt::format(
        R"({{"version":"{}","files":{{"linux-x64":{{"size":{},"sha256":"{}","name":"{}"{}}}}}}})",
        version, bytes.size(), sha256_hex(bytes), name, extra_entry_json);
    write_file(host_root() / "latest.json", manifest);
    return bytes;
  }

  void publish_manifest(std::string_view text) { write_file(host_root() / "latest.json", text); }

 private:
  marl_testing::TempDir install_;
  marl_testing::TempDir host_root_;
  marl_testing::HttpsServer server_;
};

}  // namespace marl_core::update::testing_support
