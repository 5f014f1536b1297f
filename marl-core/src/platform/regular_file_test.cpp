/*
 * Runs open_regular_file over a table of path kinds built in a temporary folder, then checks
 * either the size and the bytes read back or the error's kind and text. Every row uses the default
 * FinalLink::Refuse, which is why the link to a good file must fail.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/temp_dir.h"

namespace marl_core::platform {
namespace {

namespace fs = std::filesystem;
using Kind = RegularFileError::Kind;

TEST(OpenRegularFile, OnlyRegularFilesOpenAndNothingBlocks) {
  marl_testing::TempDir dir;
  // The temporary stream closes at the end of the statement, so all 8 bytes are written before the
  // file is opened.
  std::ofstream(dir / "plain.pdf") << "%PDF-1.4";
  ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);  // no writer: a plain open would hang
  fs::create_symlink(dir / "plain.pdf", dir / "link.pdf");
  fs::create_directory(dir / "folder.pdf");
  const struct {
    const char* name;
    fs::path path;
    std::optional<Kind> error;  // none: opens
    const char* message;
  } rows[] = {
      {"a regular file", dir / "plain.pdf", std::nullopt, ""},
      {"a FIFO", dir / "fifo.pdf", Kind::NotRegular, "not a regular file"},
      {"a character device", "/dev/zero", Kind::NotRegular, "not a regular file"},
      {"a folder", dir / "folder.pdf", Kind::Directory, "Is a directory"},
      {"a symbolic link", dir / "link.pdf", Kind::System, "Too many levels of symbolic links"},
      {"missing", dir / "missing.pdf", Kind::System, "No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto file = open_regular_file(row.path);
    if (!row.error) {
      ASSERT_TRUE(file.has_value()) << file.error().message;
      EXPECT_EQ(file->size, 8u);
      char buf[8];
      EXPECT_TRUE(read_exact_at(file->fd.get(), 0, buf, 8));
      EXPECT_EQ(std::string(buf, 8), "%PDF-1.4");
      // Bytes 4 to 7 arrive, then pread returns 0 with 4 of the 8 still wanted, which gives false.
      EXPECT_FALSE(read_exact_at(file->fd.get(), 4, buf, 8)) << "past the end";
      continue;
    }
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().kind, *row.error);
    EXPECT_EQ(file.error().message, row.message);
  }
}

}  // namespace
}  // namespace marl_core::platform
