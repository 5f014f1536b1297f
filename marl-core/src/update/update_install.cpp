/*
 * Downloads a release archive into a staging folder inside the install folder, verifies and
 * unpacks it, and records the result for the end of the run. install_update drives the sequence:
 * it locates the install, looks the release up, picks the archive, prepares ".update" and calls
 * download_and_unpack_update, which streams the body through ArchiveWriter. Unpacking starts only
 * after length and SHA-256 match. Errors travel upwards as UpdateError texts to
 * update_install_thread, which shows them or, on success, fills a mutex-guarded slot and ends the
 * event loop. The installed program files are not replaced here.
 */
#include "update/update_install.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "appdata/trusted_path.h"
#include "runtime/logging.h"
#include "update/http_get.h"
#include "update/zip_unpack.h"
#include "paths/path_key.h"

namespace marl_core::update {
namespace {

constexpr size_t kReadChunk = 65'536;
// A multiple of kReadChunk: 1,048,576 / 65,536 = 16, so progress is reported after every 16 full
// chunks.
constexpr std::uint64_t kProgressStep = 1'048'576;

// Takes the errno value as an argument, so callers must read it before another system call can
// change it.
std::string system_text(int err) { return std::generic_category().message(err); }

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The archive file being written and its running checks.
class ArchiveWriter {
 public:
  // Takes over `fd`, but keeps only references to `artifact` and `progress`, so both must outlive
  // the writer.
  ArchiveWriter(int fd, const Artifact& artifact, const ProgressFn& progress)
      : fd_(fd), artifact_(artifact), progress_(progress), digest_(EVP_MD_CTX_new()) {
    buffer_.reserve(kReadChunk);
    if (digest_) EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr);
  }
  // sync_and_close leaves -1 in fd_, so this closes the file only when the download was given up
  // earlier.
  ~ArchiveWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Collects what the client delivers into whole chunks, so the checks and
  // the progress steps do not depend on how the network splits the body.
  std::optional<std::string> receive(std::span<const std::byte> data) {
    while (!data.empty()) {
      // With an empty buffer, a delivery of 100,000 bytes fills one chunk of 65,536, which is
      // flushed, and leaves 34,464 waiting for the next call or for finish_body.
      size_t take = std::min(kReadChunk - buffer_.size(), data.size());
      buffer_.insert(buffer_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
      data = data.subspan(take);
      if (buffer_.size() == kReadChunk) {
        if (auto failure = flush_chunk()) return failure;
      }
    }
    return std::nullopt;
  }

  // The body has ended: takes the last partial chunk, then checks the length.
  std::optional<std::string> finish_body() {
    if (!buffer_.empty()) {
      if (auto failure = flush_chunk()) return failure;
    }
    // A body that is too long has already failed in flush_chunk, so a difference here means that
    // bytes are missing.
    if (done_ != artifact_.size) return "the download was cut short";
    return std::nullopt;
  }

  // Ends the digest, so it can be called only once, and only after finish_body has added the last
  // partial chunk. SHA-256 gives 32 bytes, hence 64 lower-case digits.
  std::string hex_digest() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(digest_.get(), md, &len);
    std::string hex;
    for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
    return hex;
  }

  std::uint64_t done() const { return done_; }

  std::optional<std::string> sync_and_close() {
    // Gives up ownership first, so the destructor does not close the descriptor again whichever
    // way this returns.
    int fd = std::exchange(fd_, -1);
    if (::fsync(fd) != 0) {
      // Saved because the close below may overwrite errno.
      int err = errno;
      ::close(fd);
      return system_text(err);
    }
    // A delayed write error may be reported only by close, so its result counts as well.
    if (::close(fd) != 0) return system_text(errno);
    return std::nullopt;
  }

 private:
  std::optional<std::string> flush_chunk() {
    EVP_DigestUpdate(digest_.get(), buffer_.data(), buffer_.size());
    const std::byte* p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
      // May write fewer bytes than asked; the loop goes on from the first unwritten one. An
      // interrupted call has written nothing and is repeated.
      ssize_t wrote = ::write(fd_, p, left);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        return system_text(errno);
      }
      p += wrote;
      left -= static_cast<size_t>(wrote);
    }
    done_ += buffer_.size();
    buffer_.clear();
    // Checked per chunk, so an oversized body is stopped at most 65,536 bytes past the announced
    // size. With a size of 100,000, the second full chunk brings done_ to 131,072 and fails.
    if (done_ > artifact_.size) return "the download is larger than expected";
    if (artifact_.size != 0 && done_ - last_report_ >= kProgressStep) {
      last_report_ = done_;
      if (progress_) progress_(percent());
    }
    return std::nullopt;
  }

 public:
  // Needs a size other than zero, which both callers check. It rounds down: 1,048,576 of 3,000,000
  // bytes gives 34, and 100 appears only near the very end for huge sizes or at the full size
  // otherwise.
  unsigned percent() const {
    // done * 100 / size without overflowing for sizes past 2^64 / 100.
    if (done_ <= UINT64_MAX / 100) return static_cast<unsigned>(done_ * 100 / artifact_.size);
    // done_ is beyond 10^17 here and size is no smaller, so size / 100 cannot be zero.
    return static_cast<unsigned>(done_ / (artifact_.size / 100));
  }

 private:
  int fd_;
  const Artifact& artifact_;
  const ProgressFn& progress_;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest_;
  std::vector<std::byte> buffer_;
  std::uint64_t done_ = 0;
  std::uint64_t last_report_ = 0;
};

// hex_digest writes lower-case digits while a manifest may use capitals, so "AB" must match "ab".
// The result does not depend on the locale.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The unexpected value converts to any std::expected with UpdateError, so functions with different
// result types share it.
std::unexpected<UpdateError> failure(std::string text) {
  return std::unexpected(UpdateError{std::move(text)});
}

// Guards `slot`, which the install thread fills while other threads may read it.
std::mutex slot_mutex;
std::optional<PendingUpdate> slot;

}  // namespace

std::expected<InstallLocation, UpdateError> find_install_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return failure(ec.message());
  return find_install_dir(exe);
}

std::expected<InstallLocation, UpdateError> find_install_dir(const std::filesystem::path& exe) {
  std::error_code ec;
  // Resolves links, so a program started through a link finds its real folder and not the one
  // holding the link. If that fails, the path is used as given.
  std::filesystem::path path = std::filesystem::canonical(exe, ec);
  if (ec) path = exe;
  // Refuses a bare name such as "app", which has no parent, and "/", which is its own parent.
  if (!path.has_parent_path() || path.parent_path() == path) {
    return failure("unexpected install location");
  }
  InstallLocation location;
  location.dir = path.parent_path();
  if (!std::filesystem::is_directory(location.dir / "models", ec) || ec) {
    return failure("this copy was not installed from a release archive");
  }
  location.exe_name = path.filename();
  return location;
}

std::optional<std::filesystem::path> find_unpacked_root(const std::filesystem::path& unpacked,
                                                        const std::filesystem::path& exe_name) {
  std::error_code ec;
  std::filesystem::directory_iterator it(unpacked, ec);
  if (ec) return std::nullopt;
  std::optional<std::filesystem::path> only;
  size_t count = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    ++count;
    only = it->path();
  }
  // `only` holds the last entry seen, so it means something only when the count is one. A folder
  // with a README beside it is refused.
  if (count != 1) return std::nullopt;
  // The name is that of the running executable, so a copy whose executable was renamed finds no
  // match in the archive.
  if (!std::filesystem::is_regular_file(*only / exe_name, ec) || ec) return std::nullopt;
  return only;
}

std::string archive_file_name(const Artifact& artifact, std::string_view offered) {
  if (artifact.name) {
    const std::string& name = *artifact.name;
    bool allowed = true;
    bool only_dots = true;
    // The name ends up in both a URL and a path. "a/b.zip" fails on the slash, and ".." has
    // allowed characters but only dots; both get the generated name.
    for (char c : name) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '-';
      allowed = allowed && ok;
      only_dots = only_dots && c == '.';
    }
    // An empty name or one made of dots would name the staging folder or its
    // parent instead of a file of its own.
    if (allowed && !only_dots) return name;
  }
  return fmt::format("MarlPdf-{}-{}.{}", offered, platform_key, "zip");
}

// `staging` must already exist. A failure can leave a partial archive or unpacked files there,
// which the caller removes.
std::expected<PendingUpdate, UpdateError> download_and_unpack_update(
    const std::filesystem::path& staging, const std::string& file_name, const Artifact& artifact,
    const std::filesystem::path& install_dir, const std::filesystem::path& exe_name,
    const UpdateEndpoint& endpoint, const ProgressFn& progress) {
  HttpOptions options;
  options.ca_file = endpoint.ca_file;
  options.stall_timeout = endpoint.stall_timeout;
  options.stop = endpoint.stop;
  std::string url = fmt::format("{}/dl/{}", endpoint.host, file_name);

  std::filesystem::path archive = staging / file_name;
  // O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, already has this name.
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failure(system_text(errno));
  ArchiveWriter writer(fd, artifact, progress);

  auto got = http_get(url, options, [&](std::span<const std::byte> chunk) { return writer.receive(chunk); });
  if (!got) {
    if (got.error().kind == HttpFailureKind::BodyCutShort) return failure("the download was cut short");
    return failure(got.error().message);
  }
  // Must come before hex_digest, or the last partial chunk would be missing from the digest.
  if (auto bad = writer.finish_body()) return failure(*bad);
  if (!equal_ignoring_ascii_case(writer.hex_digest(), artifact.sha256)) {
    return failure("the download does not match its SHA-256 checksum");
  }
  // The length has matched, so this reports 100. For an archive below 1 MiB it is the only report.
  if (artifact.size != 0 && progress) progress(writer.percent());
  if (auto bad = writer.sync_and_close()) return failure(*bad);

  // Only an archive of the announced size and digest gets here.
  std::filesystem::path unpacked = staging / "unpacked";
  if (auto unpacked_ok = unpack_zip(archive, unpacked); !unpacked_ok) {
    return failure(fmt::format("cannot unpack {}: {}", file_name, unpacked_ok.error()));
  }
  std::error_code ignored;
  // The unpacked files are what counts from here on, so a failed removal does not fail the update.
  std::filesystem::remove(archive, ignored);

  auto root = find_unpacked_root(unpacked, exe_name);
  if (!root) return failure(fmt::format("{} does not have the expected layout", file_name));
  return new_pending_update(install_dir, exe_name, *root);
}

std::expected<PendingUpdate, UpdateError> install_update(const UpdateEndpoint& endpoint,
                                                         const std::filesystem::path& exe,
                                                         std::string_view current_version,
                                                         const ProgressFn& progress) {
  auto location = exe.empty() ? find_install_dir() : find_install_dir(exe);
  if (!location) return std::unexpected(location.error());

  // Asks again instead of reusing an earlier check, so size, digest and version all come from one
  // manifest.
  CheckOutcome outcome = fetch_latest_release(current_version, endpoint);
  if (outcome.kind == CheckOutcome::Kind::Failed) return failure(outcome.failure);
  if (outcome.kind == CheckOutcome::Kind::NotNewer) return failure("already up to date");
  const Latest& latest = outcome.latest;
  const std::string& offered = offered_version(latest);

  // The version becomes part of a file name below; only digits and dots.
  if (offered.find_first_not_of("0123456789.") != std::string::npos) {
    return failure(fmt::format("unexpected version {}", offered));
  }
  auto entry = latest.files.find(std::string(platform_key));
  if (entry == latest.files.end()) return failure("the website lists no checksum for this build");
  std::string file_name = archive_file_name(entry->second, offered);

  // The program's folder takes the new files: the update is staged in it
  // only when no other account can change it, and through no link of theirs.
  auto install_dir = appdata::trusted_folder(location->dir);
  if (!install_dir)
    return failure(fmt::format("cannot write to {}: {}", paths::path_in_message(location->dir),
                               install_dir.error().message));
  std::filesystem::path staging = *install_dir / ".update";
  std::error_code ec;
  // Clears what an earlier attempt left; an old archive of the same name would make the exclusive
  // open fail.
  std::filesystem::remove_all(staging, ec);
  if (auto made = appdata::make_trusted_folders(staging, 0700); !made)
    return failure(fmt::format("cannot write to {}: {}", paths::path_in_message(location->dir), made.error().message));

  auto staged = download_and_unpack_update(staging, file_name, entry->second, location->dir,
                                           location->exe_name, endpoint, progress);
  if (!staged) {
    // The result in `ec` is ignored, so the caller gets the download's own error.
    std::filesystem::remove_all(staging, ec);
    return std::unexpected(staged.error());
  }
  return staged;
}

void update_install_thread(const UpdateEndpoint& endpoint, const InstallUi& ui,
                           const std::filesystem::path& exe) {
  auto staged = install_update(endpoint, exe, application_version, ui.show_progress);
  if (!staged) {
    runtime::logger_for("marlpdf::controller")->warn("update failed: {}", staged.error().message);
    if (ui.show_failure) ui.show_failure(staged.error().message);
    return;
  }
  // Filled before the event loop is told to end, so code running after the loop finds the record.
  store_pending_update(*staged);
  if (ui.show_restarting) ui.show_restarting();
  if (ui.quit_event_loop) ui.quit_event_loop();
}

bool store_pending_update(const PendingUpdate& update) {
  std::lock_guard lock(slot_mutex);
  if (slot) return false;
  slot = update;
  return true;
}

// Returns a copy made under the lock, so the caller can use it without the mutex. The slot stays
// filled.
std::optional<PendingUpdate> pending_update() {
  std::lock_guard lock(slot_mutex);
  return slot;
}

}  // namespace marl_core::update
