// main() of the GUI's GoogleTest programs that make their own application
// objects: the offscreen platform with the software renderer, unless the
// environment names a platform. (Set here, not as a test property, because
// test discovery splits a property of several variables apart.)

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QT_QUICK_BACKEND", "software", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
