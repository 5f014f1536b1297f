/*
 * Checks the stamp of a missing path and of a five-byte temporary file.
 */
#include "controller/viewer/file_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace marlpdf::controller {
namespace {

TEST(ViewerRenderRules, FileStamp) {
  EXPECT_EQ(fetch_file_stamp_blocking("/no/such/file.pdf").size, 0u);
  const auto path = std::filesystem::temp_directory_path() / "marl-stamp-test.pdf";
  // The unnamed stream closes at the end of this statement, so the bytes are written before the
  // stamp is taken.
  std::ofstream(path) << "12345";
  const FileStamp stamp = fetch_file_stamp_blocking(path);
  EXPECT_EQ(stamp.size, 5u);
  EXPECT_GT(stamp.mtime_ns, 0u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace marlpdf::controller
