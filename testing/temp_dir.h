#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marl_testing {

// A fresh folder for one test, removed with everything in it when the object
// goes away. Lives under $MARL_TEST_TMP when set (the build tree's test-tmp),
// else under the system's temporary folder.
class TempDir {
 public:
  TempDir();
  // Under `base` instead (made when missing).
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// A file's bytes; empty when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& file);

// Writes the bytes to the file, creating its folders; replaces the file.
void write_file_bytes(const std::filesystem::path& file, std::string_view bytes);

}  // namespace marl_testing
