/*
 * Downloads the missing model files of a profile and gives a file its final name only after its
 * digest matched. download_model_files picks the rows and the folder; fetch_files then takes the
 * rows one by one, settling the expected digest first, streaming the body into a temporary file
 * while hashing it, and finally renaming and recording it. The first failure ends the run with its
 * message. Files already in place stay, so a later run goes on from there.
 */
#include "embed/model_download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <map>
#include <random>
#include <system_error>
#include <utility>

#include "appdata/app_dirs.h"
#include "appdata/trusted_path.h"
#include "embed/file_digest.h"
#include "embed/hub_listing.h"
#include "embed/recorded_digests.h"
#include "paths/path_key.h"
#include "runtime/logging.h"

namespace marl_core::embed {
namespace {

// The number of further bytes, 1 MiB, after which a progress call is flagged as worth reporting.
constexpr std::uint64_t kProgressStep = 1048576;

// A temporary file ".tmpXXXXXX" created exclusively in `dir`; deleted on
// destruction unless it was renamed into place.
class TempFile {
 public:
  static std::expected<TempFile, std::string> create(const std::filesystem::path& dir) {
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937_64 rng(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    for (int attempt = 0; attempt < 65536; ++attempt) {
      std::string name = ".tmp";
      for (int i = 0; i < 6; ++i) name.push_back(kChars[pick(rng)]);
      const auto path = dir / name;
      // O_EXCL makes the call fail when the name is already taken, even by a link. Only that
      // failure leads to another random name; any other is returned at once.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) return TempFile(path, fd);
      if (errno != EEXIST) {
        return std::unexpected(
            fmt::format("{}: {}", paths::path_in_message(path), std::strerror(errno)));
      }
    }
    return std::unexpected(
        fmt::format("{}: too many temporary files exist", paths::path_in_message(dir)));
  }
  // The source is left with -1, so the descriptor is closed only once.
  TempFile(TempFile&& o) noexcept : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    close();
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
  }

  std::expected<void, std::string> write(std::span<const std::byte> bytes) {
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
      // A write may take fewer bytes than offered, so the pointer and the count move on by what
      // was taken; an interrupted call is repeated from the same place.
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(
            fmt::format("{}: {}", paths::path_in_message(path_), std::strerror(errno)));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }

  std::expected<void, std::string> persist(const std::filesystem::path& target) {
    // Flushed before the rename, so that the final name does not stand for contents that a crash
    // could still lose.
    if (::fsync(fd_) != 0) {
      return std::unexpected(
          fmt::format("failed to persist temporary file: {}", std::strerror(errno)));
    }
    close();
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (ec) {
      return std::unexpected(fmt::format("failed to persist temporary file: {}", ec.message()));
    }
    // An empty path tells the destructor that there is nothing left to delete.
    path_.clear();
    return {};
  }

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::filesystem::path path_;
  int fd_ = -1;
};

// Clears what an interrupted run left behind. It goes by the name alone, so fetch_files calls it
// before creating any temporary file of its own. A folder that cannot be listed is left as it is.
void remove_leftover_temp_files(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  // Collected first and removed afterwards, so the folder does not change while it is being
  // walked.
  std::vector<std::filesystem::path> leftovers;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() >= 4 && name.starts_with(".tmp")) leftovers.push_back(it->path());
  }
  for (const auto& p : leftovers) std::filesystem::remove(p, ec);
}

// The digest a downloaded file must have.
struct ExpectedDigest {
  bool git_blob = false;  // a git blob id (SHA-1) rather than the SHA-256
  std::string hex;
};

// The hub's file lists read by one download, by address, so that the files
// of one folder cost one request.
using ListingCache = std::map<std::string, std::string>;

// Tries the sources in order: the digest in the row, the one recorded beside the files, then the
// hub's list. Only the last sends a request, so a file with a known digest does not depend on the
// list.
std::expected<ExpectedDigest, std::string> expected_digest(const std::filesystem::path& dir,
                                                           const DownloadSettings& settings,
                                                           const ModelFile& row,
                                                           ListingCache& listings) {
  if (!row.sha256.empty()) return ExpectedDigest{false, std::string(row.sha256)};
  if (auto recorded = recorded_sha256(dir, row)) return ExpectedDigest{false, *recorded};

  const std::string url = hub_listing_url(settings.hub_base, row);
  auto cached = listings.find(url);
  if (cached == listings.end()) {
    auto body = fetch_hub_listing(url, settings.http);
    if (!body) return std::unexpected(body.error());
    cached = listings.emplace(url, std::move(*body)).first;
  }
  auto listed = find_listed_file(cached->second, row.repo_path);
  if (!listed) return std::unexpected(listed.error());
  // A file kept in git has no large-file size, so the plain size stands in for it. When both
  // exist, both must match: with a row of 100 bytes, a size of 100 and a large-file size of 90,
  // the message names 90.
  const std::uint64_t listed_size = listed->lfs_size.value_or(listed->size);
  if (listed->size != row.size || listed_size != row.size) {
    return std::unexpected(fmt::format("the model hub lists {} bytes for {}, expected {}",
                                       listed->size != row.size ? listed->size : listed_size,
                                       row.repo_path, row.size));
  }
  // find_listed_file fills exactly one of the two digests, so an empty SHA-256 means that the git
  // id is set.
  if (!listed->lfs_sha256.empty()) return ExpectedDigest{false, listed->lfs_sha256};
  return ExpectedDigest{true, listed->git_oid};
}

// Fetches every missing row; the failure message when one fails.
std::optional<std::string> fetch_files(const std::filesystem::path& models_folder,
                                       const DownloadSettings& settings,
                                       const std::vector<ModelFile>& rows,
                                       const DownloadProgressFn& progress) {
  // The models are run by the program: they are written only into a folder
  // that no other account may change, reached through no link of theirs,
  // and from here on by that folder's own path.
  auto real_dir = appdata::trusted_folder(models_folder, 0700);
  if (!real_dir)
    return fmt::format("{}: {}", paths::path_in_message(models_folder),
                       real_dir.error().message);
  const std::filesystem::path& dir = *real_dir;
  remove_leftover_temp_files(dir);

  std::uint64_t total = 0;
  // Files already present count too: with rows of 10 and 5 bytes and the first in place, progress
  // starts from 10 of 15.
  for (const auto& row : rows) total += row.size;
  std::uint64_t done = 0;
  std::uint64_t reported = 0;
  ListingCache listings;

  for (const auto& row : rows) {
    const auto target = dir / std::string(row.file_name);
    // Presence is enough here; the contents are not hashed again.
    if (model_file_present(target)) {
      done += row.size;
      continue;
    }
    // Settled before the body is requested, so a file whose digest cannot be learned is not
    // fetched.
    auto expected = expected_digest(dir, settings, row, listings);
    if (!expected) return fmt::format("{}: {}", row.file_name, expected.error());
    // The temporary file is made before the request goes out; libcurl
    // streams the body into it as it arrives.
    auto temp = TempFile::create(dir);
    if (!temp) return temp.error();
    // Computed even when the check uses the git id, because the SHA-256 is what gets recorded for
    // later.
    StreamDigest sha256 = StreamDigest::sha256();
    std::optional<StreamDigest> blob;
    // The git header needs the size before the first byte. The row's size serves, since
    // expected_digest has just found it equal to the listed one.
    if (expected->git_blob) blob = StreamDigest::git_blob_sha1(row.size);
    std::uint64_t received = 0;
    // Kept outside the sink, so that its own message can be returned as it stands instead of the
    // one http_get reports.
    std::optional<std::string> sink_failure;
    auto sink = [&](std::span<const std::byte> bytes) -> std::optional<std::string> {
      received += bytes.size();
      // Checked before hashing and writing, so no more than row.size bytes reach the disk. A body
      // that is too short is caught by the digest instead.
      if (received > row.size) {
        sink_failure = fmt::format("{}: the download is larger than the expected {} bytes",
                                   row.file_name, row.size);
        return *sink_failure;
      }
      sha256.update(bytes);
      if (blob) blob->update(bytes);
      if (auto w = temp->write(bytes); !w) {
        sink_failure = w.error();
        return *sink_failure;
      }
      done += bytes.size();
      // With pieces of 600000 bytes and nothing reported yet, the first call passes false; the
      // second brings done to 1200000 and passes true, and the next report is due at 2248576.
      const bool report = done - reported >= kProgressStep;
      if (report) reported = done;
      progress(done, total, report);
      return std::nullopt;
    };
    auto got = update::http_get(model_file_url(settings.hub_base, row), settings.http, sink);
    if (!got) {
      if (sink_failure) return *sink_failure;
      return fmt::format("{}: {}", row.file_name, got.error().message);
    }
    const std::string sha256_hex = sha256.finish_hex();
    const std::string got_hex = blob ? blob->finish_hex() : sha256_hex;
    // Returning here destroys temp, which deletes the download before it ever gets the target's
    // name.
    if (got_hex != expected->hex) return fmt::format("{}: checksum mismatch", row.file_name);
    if (auto p = temp->persist(target); !p) return p.error();
    // Without the record a later repair asks the hub again, which is as
    // safe; so a failure to write it does not fail the download.
    if (auto r = record_sha256(dir, row, sha256_hex); !r) {
      runtime::logger_for("marl_core::embed")
          ->warn("could not record the digest of {}: {}", row.file_name, r.error());
    }
  }
  // The last bytes may fall short of a full step, and with every file present the sink never runs,
  // so the end is reported separately.
  progress(total, total, true);
  return std::nullopt;
}

}  // namespace

update::HttpOptions DownloadSettings::default_http_options() {
  update::HttpOptions o;
  // Name resolution and connecting, 15 s each.
  o.connect_timeout = std::chrono::seconds(30);
  // The head's limit counts from the start: resolution, connecting and
  // sending (15 s each) and then the head itself (30 s).
  o.head_timeout = std::chrono::seconds(15 + 15 + 15 + 30);
  o.body_timeout = std::chrono::seconds(1800);
  return o;
}

DownloadSettings default_download_settings(std::filesystem::path models_dir) {
  DownloadSettings s;
  s.models_dir = std::move(models_dir);
  s.hub_base = model_hub_base();
  // The certificate file from the environment counts only for a hub other than the default one; an
  // empty variable is treated as unset.
  if (s.hub_base != kDefaultModelHub) {
    if (const char* ca = std::getenv("MARLPDF_MODEL_HUB_CA"); ca != nullptr && *ca != '\0') {
      s.http.ca_file = ca;
    }
  }
  return s;
}

std::optional<std::string> download_model_files(EmbeddingProfile profile,
                                                const DownloadSettings& settings,
                                                const DownloadProgressFn& progress) {
  // Rows in the settings replace the profile's own list entirely, but the profile still decides
  // the folder.
  const auto rows = settings.files.empty() ? all_model_files(profile) : settings.files;
  return fetch_files(model_dir_for_profile(profile, settings.models_dir), settings, rows, progress);
}

}  // namespace marl_core::embed
