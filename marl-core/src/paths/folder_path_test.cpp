/*
 * Checks that different spellings of a folder give one normal form, with the root, the empty path
 * and non-UTF-8 bytes as edge cases.
 */
#include "paths/folder_path.h"

#include <gtest/gtest.h>

namespace marl_core::paths {
namespace {

TEST(NormalFolderPath, OneFolderWrittenManyWaysIsOneFolder) {
  const struct {
    const char* written;
    const char* normal;
  } cases[] = {
      {"/home/me/Documents", "/home/me/Documents"},
      {"/home/me//Documents", "/home/me/Documents"},
      {"/home/me/Documents/", "/home/me/Documents"},
      {"/home/me/Documents///", "/home/me/Documents"},
      {"/home/me/./Documents/.", "/home/me/Documents"},
      {"/home/me//Documents/d/..", "/home/me/Documents"},
      {"/home/me/Documents/d/../../Documents", "/home/me/Documents"},
      {"//home/me", "/home/me"},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
      {"/home/caf\xE9/", "/home/caf\xE9"},  // bytes that are not UTF-8 stay
      {"", ""},
  };
  for (const auto& c : cases) {
    // Compares the stored strings, because path equality works by element and would accept
    // "/home/me//Documents" as equal without any normalising.
    EXPECT_EQ(normal_folder_path(c.written).native(), c.normal) << c.written;
  }
}

}  // namespace
}  // namespace marl_core::paths
