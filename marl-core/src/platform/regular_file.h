#pragma once

// Opening a file that someone else may have swapped for something else: a
// FIFO would block the open, a device such as /dev/zero never ends, and a
// symbolic link may lead anywhere. Only a regular file is handed back.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace marl_core::platform {

struct RegularFile {
  UniqueFd fd;             // read-only, close-on-exec
  std::uint64_t size = 0;  // at the time of opening
};

struct RegularFileError {
  enum class Kind {
    System,      // the open or fstat failed (missing, no permission, a link, ...)
    Directory,   // a folder
    NotRegular,  // a FIFO, socket or device
  };
  Kind kind = Kind::System;
  std::string message;  // the system's text, or "not a regular file"
  int code = 0;         // errno of a System failure
};

// Opens `path` for reading without blocking (a FIFO with no writer does not
// hang the caller), then refuses anything that is not a regular file. A final
// symbolic link is refused unless `final_link` is Follow (then what it leads to must
// be a regular file). Never reads from the file.
enum class FinalLink { Refuse, Follow };
std::expected<RegularFile, RegularFileError> open_regular_file(
    const std::filesystem::path& path, FinalLink final_link = FinalLink::Refuse);

// Appends what `fd` holds from its current offset to `out`, up to `limit`
// bytes; the rest is never read. False when a read fails.
bool read_up_to(int fd, std::size_t limit, std::string& out);

// Reads exactly `size` bytes at `offset`, retrying short reads and
// interruptions; false when the file ends first (errno is then 0) or a read
// fails (errno says why).
bool read_exact_at(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace marl_core::platform
