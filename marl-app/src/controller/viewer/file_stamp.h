#pragma once

// What tells a file's contents apart without reading them: the stamp the
// render key and the page words' key carry.

#include <cstdint>
#include <filesystem>

namespace marlpdf::controller {

// A file's modification time (ns since 1970, 0 before 1970) and size; both
// 0 when the metadata cannot be read. Blocking.
struct FileStamp {
  std::uint64_t mtime_ns = 0;
  std::uint64_t size = 0;
};
FileStamp fetch_file_stamp_blocking(const std::filesystem::path& path);

}  // namespace marlpdf::controller
