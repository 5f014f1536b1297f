/*
 * Feeds the parsers literal user-dirs and mountinfo texts, and the disk checks a miniature sysfs
 * built in a temporary folder, so results do not depend on the machine's own disks. Environment
 * lookups run under a scoped environment. Most rows in the sample texts stand for one rule each,
 * and the expected lists show which rows survive.
 */
#include "platform/desktop_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::platform {
namespace {

namespace fs = std::filesystem;

TEST(ParseUserDirs, ReadsTheXdgLines) {
  // Dropped here are the comment, the relative path, the unquoted value, the unclosed quote, the
  // key without the XDG_ prefix, and $HOMEX, which merely begins like $HOME. The indented line is
  // kept, with its escaped quotes.
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "  XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Down\\\"loads\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
      "XDG_MUSIC_DIR=\"$HOME\"\n"
      "XDG_PICTURES_DIR=\"relative/pics\"\n"
      "XDG_VIDEOS_DIR=$HOME/Videos\n"
      "XDG_TEMPLATES_DIR=\"$HOME/unclosed\n"
      "NOT_XDG_DIR=\"/x\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOMEX/p\"";
  const auto dirs = parse_user_dirs(text, "/home/u");
  const std::map<std::string, fs::path> want = {{"DESKTOP", "/home/u/Desktop"},
                                                {"DOWNLOAD", "/home/u/My \"Down\"loads"},
                                                {"DOCUMENTS", "/data/docs"},
                                                {"MUSIC", "/home/u"}};
  EXPECT_EQ(dirs, want);
}

TEST(UserDirsFile, FollowsXdgConfigHomeThenHome) {
  marl_testing::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", "/c");
  env.set("HOME", "/h");
  EXPECT_EQ(user_dirs_file(), fs::path("/c/user-dirs.dirs"));
  // A relative XDG_CONFIG_HOME counts as unset, so HOME decides.
  env.set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(user_dirs_file(), fs::path("/h/.config/user-dirs.dirs"));
  env.unset("HOME");
  EXPECT_EQ(user_dirs_file(), std::nullopt);
  EXPECT_EQ(home_folder(), std::nullopt);
}

TEST(ParseMountinfo, DecodesFieldsAndEscapes) {
  // The three good lines carry one, two and no optional fields, which moves the dash each time.
  // The last line has a dash but neither type nor source after it.
  const std::string text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "30 22 8:3 / /mnt/my\\040data rw master:2 shared:3 - xfs /dev/sda3 rw\n"
      "31 22 0:5 /@home /home rw - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n"
      "broken line\n"
      "32 22 0:6 / /x rw - \n";
  const auto m = parse_mountinfo(text);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].device, "8:2");
  EXPECT_EQ(m[0].mount_point, fs::path("/"));
  EXPECT_EQ(m[0].fs_type, "ext4");
  EXPECT_EQ(m[0].source, "/dev/sda2");
  EXPECT_EQ(m[1].mount_point, fs::path("/mnt/my data"));
  EXPECT_EQ(m[1].fs_type, "xfs");
  EXPECT_EQ(m[2].root, fs::path("/@home"));
  EXPECT_EQ(m[2].source, "/dev/nvme0n1p2");
}

// A small sysfs: sda is fixed, sdb removable, each with one partition.
fs::path make_sysfs(const marl_testing::TempDir& tmp) {
  const fs::path sys = tmp / "sys";
  for (const auto& [disk, removable] : {std::pair{"sda", "0\n"}, std::pair{"sdb", "1\n"}}) {
    const fs::path d = sys / "devices/pci0/block" / disk;
    fs::create_directories(d / (std::string(disk) + "1"));
    std::ofstream(d / "removable") << removable;
    // Only the partition folder holds a "partition" file and only the disk folder holds
    // "removable", so the lookup has to climb from one to the other.
    std::ofstream(d / (std::string(disk) + "1") / "partition") << "1\n";
  }
  fs::create_directories(sys / "dev/block");
  // The target is relative to dev/block, so two steps up lead back to the sysfs root.
  fs::create_directory_symlink("../../devices/pci0/block/sda/sda1", sys / "dev/block/8:1");
  fs::create_directory_symlink("../../devices/pci0/block/sdb/sdb1", sys / "dev/block/8:17");
  fs::create_directory_symlink("../../devices/pci0/block/sdb", sys / "dev/block/8:16");
  return sys;
}

TEST(BlockDeviceRemovable, ReadsTheWholeDisksFlag) {
  marl_testing::TempDir tmp;
  const fs::path sys = make_sysfs(tmp);
  EXPECT_FALSE(block_device_removable("8:1", sys));
  EXPECT_TRUE(block_device_removable("8:17", sys));
  // 8:16 is the whole disk, so its flag is read without climbing.
  EXPECT_TRUE(block_device_removable("8:16", sys));
  EXPECT_FALSE(block_device_removable("0:44", sys)) << "unknown to sysfs counts as fixed";
}

TEST(LocalFixedMountPoints, OffersOnlyLocalFixedDisks) {
  marl_testing::TempDir tmp;
  const fs::path sys = make_sysfs(tmp);
  // The USB stick falls to the removable flag of 8:17, and /mnt/again to the source and root it
  // shares with /mnt/data. /home and /srv/my data share a source but differ in root, so both stay.
  // /bootstrap shows that the /boot rule stops at a folder border.
  const std::string text =
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:20 / /proc rw - proc proc rw\n"
      "3 1 0:21 / /run rw - tmpfs tmpfs rw\n"
      "4 1 8:1 /home /home rw - ext4 /dev/sda1 rw\n"
      "5 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
      "6 1 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
      "7 1 0:30 / /net rw - nfs4 server:/export rw\n"
      "8 1 0:31 / /mnt/data rw - btrfs /dev/sdc1 rw\n"
      "9 1 0:31 / /mnt/again rw - btrfs /dev/sdc1 rw\n"
      "10 1 0:32 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "11 1 0:33 / /tank rw - zfs tank rw\n"
      "12 1 8:1 /@data /srv/my\\040data rw - btrfs /dev/sda1 rw\n"
      "13 1 8:1 / /boot rw - ext4 /dev/sda1 rw\n"
      "14 1 8:1 / /bootstrap rw - ext4 /dev/sda9 rw\n";
  const std::vector<fs::path> want = {"/home", "/mnt/data", "/tank", "/srv/my data", "/bootstrap"};
  EXPECT_EQ(local_fixed_mount_points(text, sys), want);
}

TEST(LocalFixedMountPoints, FileBoundOverAFileIsNotOffered) {
  marl_testing::TempDir tmp;
  // The file has to exist, since a missing mount point would be kept.
  std::ofstream(tmp / "hosts") << "x";
  const std::string text =
      "1 0 8:1 /c/hosts " + (tmp / "hosts").string() + " rw - ext4 /dev/sda1 rw\n";
  // With no sysfs the device counts as fixed, and type and source pass, so the file check alone
  // empties the list.
  EXPECT_TRUE(local_fixed_mount_points(text, tmp / "nosys").empty());
}

}  // namespace
}  // namespace marl_core::platform
