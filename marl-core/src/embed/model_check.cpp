/*
 * Compares model files on disk with the digests they were installed with, and sums up their state
 * in one text. The rows from downloaded_embedder_rows can be given to either of the other two
 * functions: files_unlike_their_digest reads contents, while model_files_stamp asks only for
 * metadata and is cheap.
 */
#include "embed/model_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "embed/file_digest.h"
#include "embed/recorded_digests.h"

namespace marl_core::embed {
namespace {

// The file's SHA-256, or none when it cannot be read.
std::optional<std::string> sha256_of_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  StreamDigest digest = StreamDigest::sha256();
  // Read in pieces of 64 KiB, so a large model is not held in memory whole.
  std::array<std::byte, 1 << 16> buffer{};
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    digest.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  // After a read error the digest covers only part of the file and is dropped.
  if (!ok) return std::nullopt;
  return digest.finish_hex();
}

}  // namespace

std::vector<ModelFile> downloaded_embedder_rows(EmbeddingProfile profile,
                                                const DownloadSettings& settings) {
  const auto catalogue = embedder_files(profile);
  if (settings.files.empty()) return {catalogue.begin(), catalogue.end()};
  std::vector<ModelFile> rows;
  for (const ModelFile& row : settings.files) {
    // The catalogue only selects by name; the row kept is the one from the settings, with its own
    // size and digest.
    for (const ModelFile& named : catalogue)
      if (row.file_name == named.file_name) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> files_unlike_their_digest(const std::filesystem::path& profile_dir,
                                                   std::span<const ModelFile> rows) {
  std::vector<std::string> unlike;
  for (const ModelFile& row : rows) {
    const auto path = profile_dir / std::string(row.file_name);
    // A missing file is passed over: it is absent, not damaged.
    if (!model_file_present(path)) continue;
    std::optional<std::string> expected;
    if (!row.sha256.empty()) {
      expected = std::string(row.sha256);
    } else {
      expected = recorded_sha256(profile_dir, row);
    }
    if (!expected) continue;
    // An unreadable file gives no digest, which is unequal to the expected one, so it is listed
    // too.
    if (sha256_of_file(path) != expected) unlike.emplace_back(row.file_name);
  }
  return unlike;
}

std::string model_files_stamp(const std::filesystem::path& profile_dir,
                              std::span<const ModelFile> rows) {
  std::string stamp;
  for (const ModelFile& row : rows) {
    struct stat st {};
    const auto path = profile_dir / std::string(row.file_name);
    if (::stat(path.c_str(), &st) != 0) {
      // A missing file still leaves its mark, so the text changes when the file appears.
      stamp += fmt::format("{}:-;", row.file_name);
      continue;
    }
    stamp += fmt::format("{}:{}:{}.{}:{};", row.file_name, st.st_size, st.st_mtim.tv_sec,
                         st.st_mtim.tv_nsec, st.st_ino);
  }
  return stamp;
}

}  // namespace marl_core::embed
