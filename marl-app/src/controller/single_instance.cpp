#include "controller/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <system_error>
#include <thread>

#include "appdata/app_dirs.h"
#include "platform/regular_file.h"
#include "text/utf8.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;

std::string system_text(const fs::path& path, int err) {
  return fmt::format("{}: {}", path.string(), std::strerror(err));
}

}  // namespace

std::expected<InstanceLock, std::string> acquire_instance_lock(const fs::path& data_folder,
                                                               bool wait_for_exit) {
  const fs::path path = data_folder / kLockFileName;
  InstanceLock lock;
  lock.file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.file.valid()) return std::unexpected(system_text(path, errno));
  struct stat st {};
  if (::fstat(lock.file.get(), &st) != 0) return std::unexpected(system_text(path, errno));
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::unexpected(system_text(path, EACCES));
  // A lock file of an earlier run may be open to others.
  if ((st.st_mode & 077) != 0 && ::fchmod(lock.file.get(), 0600) != 0)
    return std::unexpected(system_text(path, errno));
  if (!wait_for_exit) {
    if (::flock(lock.file.get(), LOCK_EX | LOCK_NB) == 0) {
      lock.locked = true;
    } else if (errno != EWOULDBLOCK) {
      return std::unexpected(system_text(path, errno));
    }
    return lock;
  }
  // A relaunch after an update waits here, however long the old instance
  // takes to end; a signal handler's interruption is not an answer.
  while (::flock(lock.file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(system_text(path, errno));
  }
  lock.locked = true;
  return lock;
}

std::expected<void, std::string> write_second_launch_request(const fs::path& data_folder,
                                                             std::optional<std::string_view> text) {
  auto written = marl_core::appdata::write_file_atomically(data_folder / kRequestFileName,
                                                           text.value_or(std::string_view()));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

std::expected<void, std::string> await_request_taken(const fs::path& data_folder,
                                                     std::chrono::milliseconds wait) {
  const fs::path request = data_folder / kRequestFileName;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(request, ec))) return {};
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::unexpected(fmt::format(
      "MarlPdf is already running but did not answer within {} seconds; if it does not "
      "come back, end it and start MarlPdf again",
      std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
}

void remove_stale_request(const fs::path& data_folder) {
  std::error_code ec;
  fs::remove(data_folder / kRequestFileName, ec);
}

std::optional<std::string> claim_second_launch_request(const fs::path& data_folder) {
  const fs::path request = data_folder / kRequestFileName;
  const fs::path taken = data_folder / kTakenFileName;
  // The rename is the claim: a request written after it lands under the
  // request name again and waits for the next poll.
  if (std::rename(request.c_str(), taken.c_str()) != 0) return std::nullopt;
  // Whatever was put there, the UI thread neither blocks on it (a FIFO) nor
  // reads more than a request can hold.
  std::string text;
  bool read = false;
  if (auto file = marl_core::platform::open_regular_file(taken))
    read = marl_core::platform::read_up_to(file->fd.get(), kMaxRequestBytes, text);
  std::error_code ec;
  fs::remove(taken, ec);
  if (!read || !marl_core::text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace marlpdf::controller
