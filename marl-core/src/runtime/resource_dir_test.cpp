/*
 * Checks the order of the resource search, the rules for library paths and the lookup of the
 * running process. The order is tested with a table whose rows each get a fresh temporary folder,
 * filled from the row and passed in as a made-up process state, so neither the real environment
 * nor the real working folder takes part. The last two tests do touch process-wide state, namely
 * the current folder and an environment variable.
 */
#include "runtime/resource_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::runtime {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so the file is written and closed by the end of this statement.
  std::ofstream(p) << "x";
}

// One row of the search table. An `env` without a value means the variable is unset, which differs
// from a set but empty one; an `exe` without a value means the executable's path is unknown.
struct LookupCase {
  const char* name;
  std::vector<std::string> files;  // created below the sandbox ("/" suffix: folder)
  std::optional<std::string> env;  // "@" prefix: relative to the sandbox
  std::optional<std::string> exe;  // relative to the sandbox
  std::string want;                // "@" prefix: relative to the sandbox
  bool want_fallback = false;
};

// The sandbox plays the whole world: the executable sits in app/bin and the
// working folder is work/a/b, so "../../dist-runtime" lands in work/.
TEST(LocateResourceDir, TriesEachPlaceInOrder) {
  const std::string triple(kTargetTriple);
  // Rows that create more than one candidate prove precedence: the first has both "res/" and
  // "app/bin/models/", and the variable must win. Likewise the row with "app/lib/" and a developer
  // tree shows that a lib without models does not stop the search.
  const LookupCase cases[] = {
      {"variable names an existing folder",
       {"res/", "app/bin/models/"},
       "@res",
       "app/bin/marlpdf",
       "@res"},
      {"variable names a plain file",
       {"res.txt", "app/bin/models/"},
       "@res.txt",
       "app/bin/marlpdf",
       "@res.txt"},
      {"variable names nothing", {"app/bin/models/"}, "@nothing", "app/bin/marlpdf", "@app/bin"},
      {"variable not valid UTF-8",
       {"app/bin/models/"},
       std::string("\xff\xfe"),
       "app/bin/marlpdf",
       "@app/bin"},
      {"variable empty", {"app/bin/models/"}, std::string(""), "app/bin/marlpdf", "@app/bin"},
      {"executable folder with models", {"app/bin/models/"}, {}, "app/bin/marlpdf", "@app/bin"},
      {"executable folder with only libpdfium.so",
       {"app/bin/libpdfium.so"},
       {},
       "app/bin/marlpdf",
       "@app/bin"},
      {"empty sibling Resources",
       {"app/Resources/"},
       {},
       "app/bin/marlpdf",
       "@app/bin/../Resources"},
      {"sibling lib with models", {"app/lib/models/"}, {}, "app/bin/marlpdf", "@app/bin/../lib"},
      {"sibling lib without models", {"app/lib/"}, {}, "app/bin/marlpdf", ".", true},
      {"developer tree below the working folder",
       {"app/lib/", "work/a/b/dist-runtime/" + std::string(kTargetTriple) + "/"},
       {},
       "app/bin/marlpdf",
       "dist-runtime/" + triple},
      {"developer tree two folders up",
       {"work/dist-runtime/" + triple + "/"},
       {},
       "app/bin/marlpdf",
       "../../dist-runtime/" + triple},
      {"windows triple is not ours",
       {"work/a/b/dist-runtime/x86_64-pc-windows-msvc/"},
       {},
       "app/bin/marlpdf",
       ".",
       true},
      {"no executable path skips its steps", {"app/bin/models/"}, {}, {}, ".", true},
      {"nothing anywhere", {}, {}, "app/bin/marlpdf", ".", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marl_testing::TempDir tmp;
    fs::create_directories(tmp / "work/a/b");
    // The folder has to exist even in rows that put nothing in it, because the system resolves
    // "app/bin/../lib" by way of app/bin.
    fs::create_directories(tmp / "app/bin");
    for (const std::string& f : c.files) {
      std::string s(f);
      if (s.ends_with('/'))
        fs::create_directories(tmp / s);
      else
        touch(tmp / s);
    }
    // "@res" becomes the sandbox path followed by "/res"; text without the prefix, such as "." or
    // the invalid bytes, passes through as it is.
    auto sandboxed = [&](const std::string& s) {
      return s.starts_with('@') ? (tmp / s.substr(1)).string() : s;
    };
    ResourceLookupInput in;
    if (c.env) in.env_value = sandboxed(*c.env);
    // No row creates the executable file itself: the search uses only its parent folder.
    if (c.exe) in.exe_path = tmp / *c.exe;
    in.working_dir = tmp / "work/a/b";
    const ResourceDir got = locate_resource_dir(in);
    // The paths are compared as built, so "app/bin/../Resources" must keep its ".." and the
    // developer tree must stay relative.
    EXPECT_EQ(got.path.string(), sandboxed(c.want));
    EXPECT_EQ(got.fallback, c.want_fallback);
  }
}

TEST(ResourceLibraryPath, IsAbsoluteAndNeverFromTheFallback) {
  marl_testing::TempDir tmp;
  touch(tmp / "libpdfium.so");
  auto found = resource_library_path(ResourceDir{tmp.path(), false}, "libpdfium.so");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_TRUE(found->is_absolute());
  EXPECT_EQ(*found, tmp / "libpdfium.so");

  // The folder is accepted but lacks this file, so the failure comes from the file check, not from
  // the fallback rule.
  EXPECT_FALSE(resource_library_path(ResourceDir{tmp.path(), false}, "libonnxruntime.so.1"));

  // Even when "." happens to hold the library, the fallback is refused.
  const fs::path old = fs::current_path();
  fs::current_path(tmp.path());
  auto from_fallback = resource_library_path(ResourceDir{".", true}, "libpdfium.so");
  // The current folder belongs to the whole process, so it is put back before the result is
  // checked and before the temporary folder goes away.
  fs::current_path(old);
  EXPECT_FALSE(from_fallback);
}

TEST(FindResourceDir, VariableOverridesTheProcessLookup) {
  marl_testing::TempDir tmp;
  marl_testing::ScopedEnv env;
  env.set("MARLPDF_RESOURCE_DIR", tmp.path().string());
  EXPECT_EQ(find_resource_dir(), tmp.path());
  auto in = current_resource_lookup_input();
  ASSERT_TRUE(in.exe_path.has_value());
  EXPECT_TRUE(in.exe_path->is_absolute());
  // This ties the test to the name of the test executable; renaming that target means changing
  // this line too.
  EXPECT_EQ(in.exe_path->filename(), "marl_runtime_test");
}

}  // namespace
}  // namespace marl_core::runtime
