#pragma once

// How much of a file this process holds through memory maps: the resident
// bytes of its mappings of the file (clean file pages count in VmRSS), from
// /proc/self/smaps.

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace marl_testing {

inline std::uint64_t mapped_resident_bytes(const std::filesystem::path& file) {
  std::ifstream smaps("/proc/self/smaps");
  std::uint64_t total = 0;
  bool of_file = false;
  for (std::string line; std::getline(smaps, line);) {
    const auto dash = line.find('-');
    if (dash != std::string::npos && dash < line.find(' ') &&
        std::isxdigit(static_cast<unsigned char>(line[0]))) {
      of_file = line.ends_with(" " + file.string());  // a mapping's first line
    } else if (of_file && line.starts_with("Rss:")) {
      total += std::stoull(line.substr(4)) * 1024;
    }
  }
  return total;
}

}  // namespace marl_testing
