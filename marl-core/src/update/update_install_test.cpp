/*
 * Runs the update's download, unpacking and install steps against an UpdateScene, which supplies
 * the server, the published files and an install folder, then compares error texts and the state
 * of the disk. One parameterized suite calls download_and_unpack_update with a hand-made Artifact;
 * the other drives install_update from the manifest onwards. A typical case publishes a good
 * archive first and then spoils one thing, so the expected failure has a single cause. The tests
 * further down take progress, requests, archive names and the folder checks one at a time.
 */
#include "update/update_install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "update/test_support.h"

namespace marl_core::update {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Serves as the local file, the last part of the download address and the name built for 0.6.0.
// Rows that announce another version keep it, since they fail before any download.
const std::string kArchive = "MarlPdf-0.6.0-linux-x64.zip";

// ---------------------------------------------------------------------------
// Download and verification of one archive.

struct DownloadCase {
  std::string name;
  marl_testing::HttpsFault fault;        // on the archive's address
  // Signed on purpose: with +1 the complete body counts as cut short, with -1 the same body is
  // larger than expected.
  std::int64_t size_delta = 0;           // added to the true size in the manifest
  // A function, because the true digest is known only once the test has built and published the
  // archive.
  std::function<std::string(const std::string&)> digest;  // from the true digest
  std::string failure;                   // empty: the download succeeds
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class UpdateDownload : public ::testing::TestWithParam<DownloadCase> {};

// Keeps the digest true, so a failure in such a row comes from its fault or its size.
std::string same(const std::string& d) { return d; }

// Makes one download per row. Success must leave the unpacked release and no archive; failure must
// give the exact text and no "unpacked" folder, which shows that the checks come before unpacking.
TEST_P(UpdateDownload, ChecksSizeAndDigestBeforeUnpacking) {
  const auto& c = GetParam();
  UpdateScene scene;
  marl_testing::TempDir tmp;
  make_zip(tmp / kArchive, UpdateScene::release_entries("0.6.0"));
  std::string bytes = scene.publish("0.6.0", tmp / kArchive, kArchive);
  scene.server().set_fault("/dl/" + kArchive, c.fault);
  // Adds in signed arithmetic because the delta may be -1, then returns to the manifest's unsigned
  // type: 1000 bytes with -1 become 999.
  Artifact artifact{static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes.size()) + c.size_delta),
                    c.digest(sha256_hex(bytes)), std::nullopt, kArchive};
  fs::path staging = tmp / "staging";
  fs::create_directories(staging);

  UpdateEndpoint endpoint = scene.endpoint();
  // Only the stalled body needs a short limit; elsewhere a busy machine
  // must not turn a slow reply into a failure.
  if (c.fault.stall_after) endpoint.stall_timeout = std::chrono::seconds(2);

  auto staged = download_and_unpack_update(staging, kArchive, artifact, scene.install_dir(), "app",
                                           endpoint, {});

  if (c.failure.empty()) {
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    EXPECT_EQ(staged->staged_root, staging / "unpacked" / "MarlPdf-0.6.0");
    // The path names the installed executable, not the staged one, as nothing has been moved into
    // place yet.
    EXPECT_EQ(staged->exe_path, scene.install_dir() / "app");
    EXPECT_EQ(read_file(staged->staged_root / "app"), read_file(MARL_UPDATE_PROBE));
    EXPECT_FALSE(fs::exists(staging / kArchive));  // deleted once unpacked
  } else {
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().message, c.failure);
    EXPECT_FALSE(fs::exists(staging / "unpacked"));  // nothing was unpacked
  }
}

std::string upper(const std::string& d) {
  std::string u = d;
  // std::toupper is undefined for negative values, which a plain char can hold, hence the step
  // through unsigned char.
  for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return u;
}

// Neighbouring rows mark the limits: ten redirects pass and eleven fail, and a manifest size one
// byte off fails in either direction. Upper-case digits are accepted, but a digest that lost its
// first digit or gained spaces is a mismatch, so nothing trims it. A short body gives the same
// text whether or not the reply states its length.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateDownload,
    ::testing::Values(
        DownloadCase{"whole archive", {}, 0, same, ""},
        DownloadCase{"ten redirects", {.redirect_hops = 10}, 0, same, ""},
        DownloadCase{"digest in upper case", {}, 0, upper, ""},
        DownloadCase{"eleven redirects", {.redirect_hops = 11}, 0, same, "too many redirects"},
        DownloadCase{"not found", {.status = 404}, 0, same, "http status: 404"},
        DownloadCase{"redirect to plain http", {.redirect_to_http = true}, 0, same,
                     "redirect to an address that is not https"},
        DownloadCase{"wrong digest", {}, 0, [](const std::string&) { return sha256_hex("other"); },
                     "the download does not match its SHA-256 checksum"},
        DownloadCase{"digest of 63 digits", {}, 0, [](const std::string& d) { return d.substr(1); },
                     "the download does not match its SHA-256 checksum"},
        DownloadCase{"digest with spaces around", {}, 0, [](const std::string& d) { return " " + d + " "; },
                     "the download does not match its SHA-256 checksum"},
        DownloadCase{"body cut short", {.truncate_at = 300}, 0, same, "the download was cut short"},
        DownloadCase{"body cut short without a length", {.truncate_at = 300, .omit_length = true}, 0,
                     same, "the download was cut short"},
        DownloadCase{"one byte less than the manifest says", {}, 1, same, "the download was cut short"},
        DownloadCase{"one byte more than the manifest says", {}, -1, same,
                     "the download is larger than expected"},
        DownloadCase{"body longer than announced", {.extra_bytes = 70'000}, 0, same,
                     "the download is larger than expected"},
        // Bytes past the reply's own length are not part of the body.
        DownloadCase{"bytes past the announced length", {.overrun_bytes = 5'000}, 0, same, ""},
        DownloadCase{"stalled body", {.stall_after = 200}, 0, same, "timeout: receive body"}));

// 10,485,760 bytes are ten times 1,048,576, so each mebibyte adds 10 percent, and 100 appears
// twice: for the tenth mebibyte and for the end. One byte under a mebibyte leaves only the final
// post, and an empty archive posts nothing.
TEST(UpdateDownloadProgress, PostsOncePerMebibyteAndAtTheEnd) {
  struct Case {
    std::string name;
    size_t size;
    std::vector<unsigned> posts;
  };
  for (const auto& c : std::vector<Case>{
           {"ten mebibytes", 10'485'760, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}},
           {"under one mebibyte", 1'048'575, {100}},
           {"empty archive", 0, {}},
       }) {
    UpdateScene scene;
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    std::string bytes(c.size, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random());
    // Written straight into the served folder, with no manifest, because the Artifact is passed to
    // the download by hand.
    write_file(scene.host_root() / "dl" / "big.zip", bytes);
    Artifact artifact{bytes.size(), sha256_hex(bytes), std::nullopt, std::nullopt};
    marl_testing::TempDir staging;
    std::vector<unsigned> posts;

    auto staged = download_and_unpack_update(staging.path(), "big.zip", artifact, scene.install_dir(),
                                             "app", scene.endpoint(),
                                             [&](unsigned percent) { posts.push_back(percent); });

    EXPECT_THAT(posts, ElementsAreArray(c.posts)) << c.name;
    // Random bytes pass the checks and only then fail as an archive.
    ASSERT_FALSE(staged.has_value()) << c.name;
    // Only the start is compared, since the rest is the unpacking step's own text.
    EXPECT_THAT(staged.error().message, HasSubstr("cannot unpack big.zip: ")) << c.name;
  }
}

// ---------------------------------------------------------------------------
// One whole install attempt.

struct InstallCase {
  std::string name;
  // Runs after the leftover staging file is written and before the attempt, so it may change the
  // server, the manifest or the install folder.
  std::function<void(UpdateScene&, const fs::path& tmp)> setup;
  std::string failure;       // empty: staged
  bool staging_prepared;     // the attempt got as far as emptying ".update"
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class UpdateInstall : public ::testing::TestWithParam<InstallCase> {};

// The announced version is separate from the entries, so a manifest can say "v0.6.0" while the
// archive holds an ordinary 0.6.0 tree.
void publish_release(UpdateScene& scene, const fs::path& tmp, const std::vector<ZipEntry>& entries,
                     const std::string& version = "0.6.0") {
  make_zip(tmp / kArchive, entries);
  scene.publish(version, tmp / kArchive, kArchive);
}

// Runs one attempt from version 0.5.1. Whatever the outcome, the checks at the end demand that the
// installed files are unchanged: staging only prepares an update, and moving it into place is a
// later step.
TEST_P(UpdateInstall, StagesOrFailsLeavingTheInstallAlone) {
  const auto& c = GetParam();
  UpdateScene scene;
  marl_testing::TempDir tmp;
  const fs::path d = scene.install_dir();
  // This leftover tells the outcomes apart: it must vanish when staging succeeds, and its folder
  // must survive a failure that comes before the preparation.
  write_file(d / ".update" / "earlier.txt", "from an attempt before");
  c.setup(scene, tmp.path());

  auto staged = install_update(scene.endpoint(), scene.exe_path(), "0.5.1", {});

  if (c.failure.empty()) {
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    EXPECT_EQ(*staged, new_pending_update(d, "app", d / ".update/unpacked/MarlPdf-0.6.0"));
    EXPECT_FALSE(fs::exists(d / ".update" / "earlier.txt"));
    EXPECT_FALSE(fs::exists(d / ".update" / kArchive));
  } else {
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().message, c.failure);
    // A prepared staging folder is removed again; an earlier one is left
    // alone by a failure that comes before the preparation.
    EXPECT_EQ(fs::exists(d / ".update"), !c.staging_prepared);
  }
  EXPECT_EQ(read_file(d / "version.txt"), "0.5.1\n");
  EXPECT_EQ(read_file(d / "app"), read_file(MARL_UPDATE_PROBE));
  EXPECT_FALSE(fs::exists(d / ".update-old"));
  // Where the "leading out" entry would land: from .update/unpacked/MarlPdf-0.6.0, four ".." steps
  // pass "unpacked", ".update" and the install folder and end in its parent.
  EXPECT_FALSE(fs::exists(d.parent_path() / "evil"));
}

const auto good = [](UpdateScene& s, const fs::path& tmp) {
  publish_release(s, tmp, UpdateScene::release_entries("0.6.0"));
};

// After the two successes, the rows follow the attempt's progress. The seven with `false` stop at
// the install folder, the manifest or the version; from "archive not found" on, ".update" has been
// emptied and must be removed again.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateInstall,
    ::testing::Values(
        InstallCase{"a good release", good, "", true},
        InstallCase{"a name with a space falls back to the built name",
                    [](UpdateScene& s, const fs::path& tmp) {
                      make_zip(tmp / kArchive, UpdateScene::release_entries("0.6.0"));
                      std::string bytes = read_file(tmp / kArchive);
                      write_file(s.host_root() / "dl" / kArchive, bytes);
                      // The doubled braces are fmt's escape for single ones. The file is served
                      // under kArchive, so the download succeeds only if the name with a space is
                      // passed over for the built one.
                      s.publish_manifest(fmt::format(
                          R"({{"version":"0.6.0","files":{{"linux-x64":{{"size":{},"sha256":"{}","name":"my release.zip"}}}}}})",
                          bytes.size(), sha256_hex(bytes)));
                    },
                    "", true},
        InstallCase{"not a release copy",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, UpdateScene::release_entries("0.6.0"));
                      // The release stays published, so the missing "models" folder is the only
                      // reason to refuse.
                      fs::remove_all(s.install_dir() / "models");
                    },
                    "this copy was not installed from a release archive", false},
        InstallCase{"manifest not found",
                    [](UpdateScene& s, const fs::path&) { s.server().set_fault("/latest.json", {.status = 404}); },
                    "http status: 404", false},
        InstallCase{"nothing newer",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, UpdateScene::release_entries("0.5.1"), "0.5.1");
                    },
                    "already up to date", false},
        InstallCase{"beta version",
                    [](UpdateScene& s, const fs::path& tmp) {
                      // is_newer_version alone would accept this, as it reads "0.6.0-beta" as {0,
                      // 6, 0}. The refusal shows that the install asks for a stricter form, and
                      // the same holds for the "v" row below.
                      publish_release(s, tmp, UpdateScene::release_entries("0.6.0"), "0.6.0-beta");
                    },
                    "unexpected version 0.6.0-beta", false},
        InstallCase{"version with a v",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, UpdateScene::release_entries("0.6.0"), "v0.6.0");
                    },
                    "unexpected version v0.6.0", false},
        InstallCase{"no files",
                    [](UpdateScene& s, const fs::path&) { s.publish_manifest(R"({"version":"0.6.0","files":{}})"); },
                    "the website lists no checksum for this build", false},
        InstallCase{"another platform only",
                    [](UpdateScene& s, const fs::path&) {
                      s.publish_manifest(
                          R"({"version":"0.6.0","files":{"windows-x64":{"size":1,"sha256":"ab"}}})");
                    },
                    "the website lists no checksum for this build", false},
        InstallCase{"archive not found",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, UpdateScene::release_entries("0.6.0"));
                      s.server().set_fault("/dl/" + kArchive, {.status = 404});
                    },
                    "http status: 404", true},
        InstallCase{"wrong digest",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, UpdateScene::release_entries("0.6.0"));
                      // Keeps the archive's exact length, so the size check passes and the digest
                      // has to catch the change.
                      write_file(s.host_root() / "dl" / kArchive,
                                 std::string(fs::file_size(tmp / kArchive), 'x'));
                    },
                    "the download does not match its SHA-256 checksum", true},
        InstallCase{"files at the top",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, {file_entry("app", "x", 0755), file_entry("version.txt", "0.6.0")});
                    },
                    kArchive + " does not have the expected layout", true},
        InstallCase{"a folder and a read-me",
                    [](UpdateScene& s, const fs::path& tmp) {
                      auto entries = UpdateScene::release_entries("0.6.0");
                      entries.push_back(file_entry("README.txt", "read me"));
                      publish_release(s, tmp, entries);
                    },
                    kArchive + " does not have the expected layout", true},
        InstallCase{"a folder without the executable",
                    [](UpdateScene& s, const fs::path& tmp) {
                      publish_release(s, tmp, {file_entry("MarlPdf-0.6.0/other", "x", 0755)});
                    },
                    kArchive + " does not have the expected layout", true},
        InstallCase{"a folder under the executable's name",
                    [](UpdateScene& s, const fs::path& tmp) {
                      // The inner file turns "app" into a folder, so a test for mere existence
                      // would wrongly find an executable.
                      publish_release(s, tmp, {file_entry("MarlPdf-0.6.0/app/inner", "x")});
                    },
                    kArchive + " does not have the expected layout", true},
        InstallCase{"an entry leading out",
                    [](UpdateScene& s, const fs::path& tmp) {
                      auto entries = UpdateScene::release_entries("0.6.0");
                      // Last in the list, after a complete good release, so that good entries
                      // before it do not rescue the archive.
                      entries.push_back(file_entry("MarlPdf-0.6.0/../../../../evil", "x"));
                      publish_release(s, tmp, entries);
                    },
                    "cannot unpack " + kArchive + ": entry MarlPdf-0.6.0/../../../../evil leads out of the folder",
                    true}));

// The install folder is checked before the network is used: the refused attempt must leave the
// server's request list empty.
TEST(UpdateInstallRequests, DownloadsNothingFromACopyThatIsNoRelease) {
  UpdateScene scene;
  marl_testing::TempDir tmp;
  publish_release(scene, tmp.path(), UpdateScene::release_entries("0.6.0"));
  fs::remove_all(scene.install_dir() / "models");
  EXPECT_FALSE(install_update(scene.endpoint(), scene.exe_path(), "0.5.1", {}).has_value());
  EXPECT_THAT(scene.server().requests(), IsEmpty());

  // An empty "models" folder is enough to make the copy count as a release again.
  fs::create_directories(scene.install_dir() / "models");
  ASSERT_TRUE(install_update(scene.endpoint(), scene.exe_path(), "0.5.1", {}).has_value());
  // The list holds the second attempt alone, in order: the manifest with this copy's version and
  // platform, then the archive.
  EXPECT_THAT(scene.server().requests(),
              ElementsAre("/latest.json?v=0.5.1&p=linux-x64", "/dl/" + kArchive));
}

TEST(UpdateArchiveName, UsesOnlyPlainManifestNames) {
  struct Case {
    std::optional<std::string> name;
    std::string expected;
  };
  const std::string fallback = "MarlPdf-0.6.0-linux-x64.zip";
  // Names with spaces, separators of either kind, a colon or non-ASCII letters give way to the
  // built name, as do absent, empty and dot-only ones. A usable name is kept even if it mentions
  // another platform.
  for (const auto& c : std::vector<Case>{{"MarlPdf-0.6.0-windows-x64.zip", "MarlPdf-0.6.0-windows-x64.zip"},
                                         {"release_1.zip", "release_1.zip"},
                                         {"a b.zip", fallback},
                                         {"a/b.zip", fallback},
                                         {"a\\b.zip", fallback},
                                         {"c:b.zip", fallback},
                                         {"\xC3\xA9t\xC3\xA9.zip", fallback},
                                         {std::nullopt, fallback},
                                         {"", fallback},
                                         {"..", fallback},
                                         {".", fallback}}) {
    Artifact a{1, "x", std::nullopt, c.name};
    EXPECT_EQ(archive_file_name(a, "0.6.0"), c.expected) << c.name.value_or("(absent)");
  }
}

TEST(UpdateInstallDir, NeedsModelsBesideTheExecutable) {
  marl_testing::TempDir tmp;
  write_file(tmp / "release/app", "x");
  fs::create_directories(tmp / "release/models");
  write_file(tmp / "build/app", "x");
  fs::create_directories(tmp / "other/models");
  // "other" has a "models" folder of its own, so looking beside the link instead of its target
  // would give the wrong folder.
  fs::create_symlink(tmp / "release/app", tmp / "other/link-to-app");

  struct Case {
    fs::path exe;
    std::optional<fs::path> dir;
  };
  // The expected folders are made canonical too, because the temporary folder may itself be
  // reached through a link.
  for (const auto& c : std::vector<Case>{{tmp / "release/app", fs::canonical(tmp / "release")},
                                         {tmp / "build/app", std::nullopt},
                                         // The link resolves to the release copy.
                                         {tmp / "other/link-to-app", fs::canonical(tmp / "release")}}) {
    auto found = find_install_dir(c.exe);
    // Stops the test on a mismatch, before either optional value is read below.
    ASSERT_EQ(found.has_value(), c.dir.has_value()) << c.exe;
    if (found) {
      EXPECT_EQ(found->dir, *c.dir);
      EXPECT_EQ(found->exe_name, "app");
    } else {
      EXPECT_EQ(found.error().message, "this copy was not installed from a release archive");
    }
  }
}

// The root counts only when it is the sole item and holds the executable as a file; a stray
// read-me beside it is enough to refuse.
TEST(UpdateUnpackedRoot, NeedsOneFolderHoldingTheExecutable) {
  struct Case {
    std::string name;
    std::vector<std::string> files;  // below the unpacked folder
    bool found;
  };
  for (const auto& c : std::vector<Case>{{"one folder", {"MarlPdf/app", "MarlPdf/lib/x"}, true},
                                         {"files at the top", {"app", "lib/x"}, false},
                                         {"folder and read-me", {"MarlPdf/app", "README"}, false},
                                         {"no executable", {"MarlPdf/other"}, false},
                                         {"executable is a folder", {"MarlPdf/app/x"}, false},
                                         {"empty", {}, false}}) {
    marl_testing::TempDir tmp;
    // Created explicitly so that the "empty" case looks into an existing folder without contents.
    fs::create_directories(tmp / "unpacked");
    for (const auto& f : c.files) write_file(tmp / "unpacked" / f, "x");
    auto root = find_unpacked_root(tmp / "unpacked", "app");
    EXPECT_EQ(root.has_value(), c.found) << c.name;
  }
}

}  // namespace
}  // namespace marl_core::update
