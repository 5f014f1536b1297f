#include "embed/model_download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "paths/path_key.h"

namespace marl_core::embed {
namespace {

constexpr std::uint64_t kProgressStep = 1048576;

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::span<const std::byte> bytes) { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_, digest.data(), &len);
    std::string out;
    for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

// A temporary file ".tmpXXXXXX" created exclusively in `dir`; deleted on
// destruction unless it was renamed into place.
class TempFile {
 public:
  static std::expected<TempFile, std::string> create(const std::filesystem::path& dir) {
    static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937_64 rng(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    for (int attempt = 0; attempt < 65536; ++attempt) {
      std::string name = ".tmp";
      for (int i = 0; i < 6; ++i) name.push_back(kChars[pick(rng)]);
      const auto path = dir / name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) return TempFile(path, fd);
      if (errno != EEXIST) {
        return std::unexpected(
            fmt::format("{}: {}", paths::path_display_text(path), std::strerror(errno)));
      }
    }
    return std::unexpected(
        fmt::format("{}: too many temporary files exist", paths::path_display_text(dir)));
  }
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
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(
            fmt::format("{}: {}", paths::path_display_text(path_), std::strerror(errno)));
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return {};
  }

  std::expected<void, std::string> persist(const std::filesystem::path& target) {
    if (::fsync(fd_) != 0) {
      return std::unexpected(fmt::format("failed to persist temporary file: {}", std::strerror(errno)));
    }
    close();
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (ec) return std::unexpected(fmt::format("failed to persist temporary file: {}", ec.message()));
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

void remove_leftover_temp_files(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<std::filesystem::path> leftovers;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.size() >= 4 && name.starts_with(".tmp")) leftovers.push_back(it->path());
  }
  for (const auto& p : leftovers) std::filesystem::remove(p, ec);
}

// Fetches every missing row; the failure message when one fails.
std::optional<std::string> fetch_files(const std::filesystem::path& dir, const DownloadSettings& settings,
                                       const std::vector<ModelFile>& rows, const DownloadEventSink& events) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fmt::format("{}: {}", paths::path_display_text(dir), ec.message());
  remove_leftover_temp_files(dir);

  std::uint64_t total = 0;
  for (const auto& row : rows) total += row.size;
  std::uint64_t done = 0;
  std::uint64_t reported = 0;

  for (const auto& row : rows) {
    const auto target = dir / std::string(row.file_name);
    if (model_file_present(target)) {
      done += row.size;
      continue;
    }
    // The temporary file is made before the request goes out; libcurl
    // streams the body into it as it arrives.
    auto temp = TempFile::create(dir);
    if (!temp) return temp.error();
    Sha256 sha;
    std::uint64_t received = 0;
    std::optional<std::string> sink_failure;
    auto sink = [&](std::span<const std::byte> bytes) -> std::optional<std::string> {
      received += bytes.size();
      if (received > row.size) {
        sink_failure = fmt::format("{}: the download is larger than the expected {} bytes", row.file_name, row.size);
        return *sink_failure;
      }
      sha.update(bytes);
      if (auto w = temp->write(bytes); !w) {
        sink_failure = w.error();
        return *sink_failure;
      }
      done += bytes.size();
      if (done - reported >= kProgressStep) {
        events(ModelDownloadProgress{done, total});
        reported = done;
      }
      return std::nullopt;
    };
    auto got = update::http_get(model_file_url(settings.hub_base, row), settings.http, sink);
    if (!got) {
      if (sink_failure) return *sink_failure;
      return fmt::format("{}: {}", row.file_name, got.error().message);
    }
    if (sha.hex() != row.sha256) return fmt::format("{}: checksum mismatch", row.file_name);
    if (auto p = temp->persist(target); !p) return p.error();
  }
  events(ModelDownloadProgress{total, total});
  events(ModelReady{});
  return std::nullopt;
}

}  // namespace

update::HttpOptions DownloadSettings::default_http_options() {
  update::HttpOptions o;
  o.connect_timeout = std::chrono::seconds(30);  // name resolution and connecting, 15 s each
  o.head_timeout = std::chrono::seconds(45);     // sending the request and receiving the head
  o.body_timeout = std::chrono::seconds(1800);
  return o;
}

bool start_model_download(const std::shared_ptr<DownloadShared>& shared, EmbeddingProfile profile,
                          DownloadSettings settings, DownloadEventSink events, const BlockingSpawn& spawn) {
  {
    std::lock_guard lock(shared->failed_mutex);
    if (shared->failed_download_profile == profile) return false;
  }
  if (shared->download_running.exchange(true)) return false;
  spawn([shared, profile, settings = std::move(settings), events = std::move(events)] {
    download_model_files_task(shared, profile, settings, events);
  });
  return true;
}

void download_model_files_task(const std::shared_ptr<DownloadShared>& shared, EmbeddingProfile profile,
                               const DownloadSettings& settings, const DownloadEventSink& events) {
  const auto rows = settings.files.empty() ? all_model_files(profile) : settings.files;
  const auto failure = fetch_files(model_dir_for_profile(profile, settings.models_dir), settings, rows, events);
  if (failure) {
    {
      std::lock_guard lock(shared->failed_mutex);
      shared->failed_download_profile = profile;
    }
    events(ModelDownloadFailed{*failure});
  } else if (shared->wake) {
    shared->wake();
  }
  shared->download_running.store(false);
}

}  // namespace marl_core::embed
