#include "controller/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "appdata/app_dirs.h"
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
  lock.file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock.file.valid()) return std::unexpected(system_text(path, errno));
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
  std::ifstream in(taken, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool read = !in.bad() && in.is_open();
  in.close();
  std::error_code ec;
  fs::remove(taken, ec);
  if (!read || !marl_core::text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace marlpdf::controller
