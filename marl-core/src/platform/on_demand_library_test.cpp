/*
 * Loads a probe library from the test program's own folder, calls into it, and checks the error
 * texts for a missing file and a missing symbol.
 */
#include "platform/on_demand_library.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace marl_core::platform {
namespace {

constexpr char kProbe[] = "libmarl_test_on_demand_probe.so";

TEST(OnDemandLibrary, OpensTheLibraryBesideTheProgramOnce) {
  auto first = on_demand_symbol(kProbe, "marl_probe_answer");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(reinterpret_cast<int (*)()>(*first)(), 42);
  auto again = on_demand_symbol(kProbe, "marl_probe_answer");
  ASSERT_TRUE(again) << again.error();
  // Equal addresses show that the second lookup reached the same loaded copy.
  EXPECT_EQ(*again, *first);
}

TEST(OnDemandLibrary, SaysWhatIsMissing) {
  // The expected messages name full paths in the folder of the running program.
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const struct {
    const char* file;
    const char* symbol;
    std::string message_start;
  } rows[] = {
      {"libmarl_no_such_library.so", "f",
       "cannot load " + (folder / "libmarl_no_such_library.so").string() + ": "},
      // Only our own folder counts, never the system's library path.
      {"libm.so.6", "cos", "cannot load " + (folder / "libm.so.6").string() + ": "},
      {kProbe, "marl_no_such_symbol", "libmarl_test_on_demand_probe.so has no marl_no_such_symbol"},
  };
  for (const auto& row : rows) {
    auto got = on_demand_symbol(row.file, row.symbol);
    ASSERT_FALSE(got) << row.file;
    // Only the start is compared, because the loader's own wording follows the colon.
    EXPECT_EQ(got.error().substr(0, row.message_start.size()), row.message_start) << got.error();
  }
}

}  // namespace
}  // namespace marl_core::platform
