#pragma once

// The PDFs below a folder, in sorted order, for the benchmarks that read a
// folder of real files one by one.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace marl_bench {

inline std::vector<std::filesystem::path> pdfs_below(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".pdf") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace marl_bench
