/*
 * Opens files by descriptor and reads from them in loops that absorb interruptions and short
 * reads. open_regular_file passes ownership of the descriptor on in RegularFile, while both
 * readers only borrow a raw one and leave it open. read_up_to advances the descriptor's offset;
 * read_exact_at uses pread and leaves it alone.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marl_core::platform {

std::expected<RegularFile, RegularFileError> open_regular_file(const std::filesystem::path& path,
                                                              FinalLink final_link) {
  using Kind = RegularFileError::Kind;
  const int follow = final_link == FinalLink::Follow ? 0 : O_NOFOLLOW;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | follow));
  if (!fd.valid()) {
    const int err = errno;
    return std::unexpected(RegularFileError{Kind::System, std::strerror(err), err});
  }
  struct stat st {};
  // The type and size come from the open descriptor, not the path, so replacing the path after the
  // open cannot change what was checked.
  if (::fstat(fd.get(), &st) != 0) {
    const int err = errno;
    return std::unexpected(RegularFileError{Kind::System, std::strerror(err), err});
  }
  if (S_ISDIR(st.st_mode))
    return std::unexpected(RegularFileError{Kind::Directory, std::strerror(EISDIR)});
  if (!S_ISREG(st.st_mode))
    return std::unexpected(RegularFileError{Kind::NotRegular, "not a regular file"});
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

bool read_up_to(int fd, std::size_t limit, std::string& out) {
  char buf[16384];
  while (limit > 0) {
    // With limit 20000 the first call asks for 16384 bytes and, if they all arrive, the next for
    // 3616.
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    limit -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_exact_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // the file shrank under us
      // A read of zero bytes leaves errno as it was, so it is cleared to keep an old error from
      // passing as this one's.
      errno = 0;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace marl_core::platform
