/*
 * Runs unpack_zip on archives that make_zip builds in a temporary folder, and checks both what it
 * returns and what it leaves on disk. One parameterized test takes a table of entry lists, some to
 * be extracted and some to be refused, and after each looks for anything written beside the
 * target. Two plain tests cover file modes and links, and archives that are damaged, not a zip or
 * absent. Refusals are matched by a part of the error text, so rewording a message in the unpacker
 * can break cases here.
 */
#include "update/zip_unpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "update/test_support.h"

namespace marl_core::update {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using ::testing::HasSubstr;

struct UnpackCase {
  std::string name;
  std::vector<ZipEntry> entries;
  std::string failure;  // empty: the unpacking succeeds
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of dumping
// the parameter's bytes.
void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.name; }

class UpdateUnpack : public ::testing::TestWithParam<UnpackCase> {};

// The folder holds the archive, the unpack target and a folder "outside"
// that entries try to reach; it must stay empty.
TEST_P(UpdateUnpack, ExtractsOrRefusesWithoutWritingOutside) {
  const auto& c = GetParam();
  marl_testing::TempDir tmp;
  fs::create_directories(tmp / "outside");
  make_zip(tmp / "a.zip", c.entries);

  auto result = unpack_zip(tmp / "a.zip", tmp / "unpacked");

  if (c.failure.empty()) {
    // The message is streamed only when the check fails, so error() is not called on a result that
    // holds a value.
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error(), HasSubstr(c.failure));
  }
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(tmp.path())) top.insert(e.path().filename().string());
  // The target must exist even after a refusal. A file written beside it would show up as an extra
  // name.
  EXPECT_EQ(top, (std::set<std::string>{"a.zip", "outside", "unpacked"}));
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
}

// Several paths aim at the sibling "outside": from unpacked/a/b, "../../../outside" climbs to a,
// to unpacked, then to the temporary folder. From MarlPdf/lib, "../../outside/x.so" climbs only to
// unpacked: it stays below the target but leaves the top folder MarlPdf, which is enough to be
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateUnpack,
    ::testing::Values(
        UnpackCase{"a release tree",
                   {folder_entry("app/"), file_entry("app/run", "#!", 0755),
                    file_entry("app/lib/data.txt", "d"), link_entry("app/current", "lib")},
                   ""},
        UnpackCase{"files without folder entries", {file_entry("x/y/z.txt", "z")}, ""},
        UnpackCase{"parent step", {file_entry("../outside/evil", "x")}, "entry ../outside/evil leads out of the folder"},
        UnpackCase{"parent step inside the name",
                   {file_entry("app/../../outside/evil", "x")}, "leads out of the folder"},
        UnpackCase{"harmless-looking parent step", {file_entry("app/../evil", "x")}, "leads out of the folder"},
        UnpackCase{"absolute path", {file_entry("/outside/evil", "x")}, "has an absolute path"},
        UnpackCase{"link out, then through it",
                   {link_entry("app", "../outside"), file_entry("app/evil", "x")},
                   "link app leads out of the folder"},
        UnpackCase{"absolute link", {link_entry("app", "/tmp")}, "link app leads out of the folder"},
        UnpackCase{"link climbing from below", {link_entry("a/b/up", "../../../outside")},
                   "link a/b/up leads out of the folder"},
        UnpackCase{"link one level up, out of the release folder",
                   {file_entry("MarlPdf/marlpdf", "#!", 0755),
                    link_entry("MarlPdf/libpdfium.so", "../outside.so")},
                   "link MarlPdf/libpdfium.so leads out of the folder"},
        UnpackCase{"link from below that climbs to the release folder's parent",
                   {link_entry("MarlPdf/lib/x.so", "../../outside/x.so")},
                   "link MarlPdf/lib/x.so leads out of the folder"},
        UnpackCase{"link that climbs inside the release folder",
                   {file_entry("MarlPdf/lib/real.so", "r"), link_entry("MarlPdf/lib/x.so", "../lib/real.so")},
                   ""},
        UnpackCase{"entry through a link that stays inside",
                   {folder_entry("real/"), link_entry("alias", "real"), file_entry("alias/x", "x")},
                   "entry alias/x leads through a link"},
        UnpackCase{"entry through a file", {file_entry("f", "x"), file_entry("f/g", "y")},
                   "entry f/g leads through a file"}));

TEST(UpdateUnpackModes, RestoresExecBitsAndLinks) {
  marl_testing::TempDir tmp;
  make_zip(tmp / "a.zip", {file_entry("app/run", "#!/bin/sh\n", 0755), file_entry("app/plain", "p", 0600),
                           file_entry("app/group-exec", "g", 0750), link_entry("app/alias", "run")});
  ::umask(022);
  ASSERT_TRUE(unpack_zip(tmp / "a.zip", tmp / "out").has_value());

  struct Case {
    std::string path;
    unsigned mode;
  };
  // Only the exec bits come from the archive; the rest is 0666 less the umask 022, which is 0644.
  // So 0600 gives 0644, and 0750 adds its exec bits 0110 to 0644, which gives 0754.
  for (const auto& c : std::vector<Case>{{"app/run", 0755}, {"app/plain", 0644}, {"app/group-exec", 0754}}) {
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "out" / c.path).c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
  EXPECT_TRUE(fs::is_symlink(tmp / "out/app/alias"));
  // read_symlink returns the link's text unresolved, so the target must be kept relative, as it
  // was stored.
  EXPECT_EQ(fs::read_symlink(tmp / "out/app/alias"), "run");
  EXPECT_EQ(read_file(tmp / "out/app/run"), "#!/bin/sh\n");
}

TEST(UpdateUnpackDamage, RefusesABrokenArchive) {
  marl_testing::TempDir tmp;
  std::string payload(4096, 'Q');
  ZipEntry stored = file_entry("app/data", payload);
  // Stored without compression, the payload appears byte for byte in the archive, so the search
  // below can find it.
  stored.stored = true;
  make_zip(tmp / "crc.zip", {stored});
  std::string bytes = read_file(tmp / "crc.zip");
  auto at = bytes.find(payload);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] = 'R';  // same length, wrong CRC-32
  write_file(tmp / "crc.zip", bytes);
  write_file(tmp / "junk.zip", "this is not a zip archive");

  struct Case {
    std::string archive;
    std::string failure;
  };
  for (const auto& c : std::vector<Case>{{"crc.zip", "CRC"}, {"junk.zip", "Not a zip archive"},
                                         {"missing.zip", "No such file"}}) {
    // A folder for each archive keeps what a failed unpacking leaves behind out of the next case.
    auto result = unpack_zip(tmp / c.archive, tmp / ("out-" + c.archive));
    ASSERT_FALSE(result.has_value()) << c.archive;
    EXPECT_THAT(result.error(), HasSubstr(c.failure)) << c.archive;
  }
}

}  // namespace
}  // namespace marl_core::update
