/*
 * One stat call gives both numbers; it follows symbolic links, so a link gets the stamp of its
 * target.
 */
#include "controller/viewer/file_stamp.h"

#include <sys/stat.h>

namespace marlpdf::controller {

FileStamp fetch_file_stamp_blocking(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // Cast to unsigned, a negative second count would wrap to a huge time.
  if (info.st_mtim.tv_sec >= 0) {
    stamp.mtime_ns = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                     static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  }
  return stamp;
}

}  // namespace marlpdf::controller
