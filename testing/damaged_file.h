#pragma once

// Damage inside a file that still opens: `count` pages of `page_size`
// bytes from page `first` (counted from 0) are overwritten with noise, the
// way `dd if=/dev/urandom of=FILE bs=4096 seek=4 count=12 conv=notrunc`
// does. The noise comes from a fixed seed, so a test meets the same damage
// on every run. Header-only.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

namespace marl_testing {

inline void overwrite_pages(const std::filesystem::path& file, std::uint64_t first,
                            std::uint64_t count, std::uint64_t page_size = 4096,
                            std::uint32_t seed = 4) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string() + " to damage it");
  std::mt19937 noise(seed);
  std::vector<std::uint8_t> page(page_size);
  bool written = true;
  for (std::uint64_t n = 0; n < count && written; ++n) {
    for (auto& byte : page) byte = static_cast<std::uint8_t>(noise());
    const auto offset = static_cast<off_t>((first + n) * page_size);
    written = ::pwrite(fd, page.data(), page.size(), offset) == static_cast<ssize_t>(page.size());
  }
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (!written) throw std::runtime_error("cannot damage " + file.string());
}

}  // namespace marl_testing
