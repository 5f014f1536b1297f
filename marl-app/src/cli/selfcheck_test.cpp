// The self-check run as the real executable.

#include <gtest/gtest.h>

#include "cli/test_support.h"

namespace marlpdf::cli {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(SelfCheck, PassesEveryStepAndLeavesNothingBehind) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  const RunResult r = run_marlpdf(root, {"--selfcheck"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> expected = {
      "=== Running MarlPdf Self-Check ===",
      "1. Initializing SQLite index and WorkerPool",
      "2. Creating synthetic 2-page PDF (Page 1: native, Page 2: rasterized image scan)",
      "3. Applying first-run settings, then reconciling",
      "   -> 1 file(s) indexed after set_settings",
      "4. Verifying Tier 1 search for 'photonic'",
      "   -> Found Page 1 (Native): ",
      "4b. Verifying metadata filters",
      "   -> Metadata filters OK",
      "4c. Verifying smart search",
      "   -> Smart search OK",
      "4d. Verifying value ranges and units",
      "   -> Ranges, units and page sections OK",
      "5. Driving OCR over the scanned Page 2",
      "   -> Found Page 2 (OCR): ",
      "6. Verifying preview page count and highlight geometry",
      "   -> Preview 1275x1650, 2 pages, 8415000 RGBA bytes, ",
      "6b. Verifying outline and page words",
      "   -> ",
      "SELFCHECK OK",
  };
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), expected.size()) << r.out;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << "line " << i + 1;
  EXPECT_NE(lines[6].find("\u00ABphotonic\u00BB"), std::string::npos) << lines[6];
  EXPECT_NE(lines[14].find("\u00ABcalibration\u00BB"), std::string::npos) << lines[14];
  // The temporary folder is gone and the user's index was never made.
  EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));
  EXPECT_FALSE(fs::exists(root / "home" / "data" / "MarlPdf" / "data" / "index_v2.db"));
}

// With "--semantic" and a model hub that cannot be reached, the run goes
// through every step, then fails on the embeddings without waiting out its
// time limit.
TEST(SelfCheck, SemanticStepFailsWhenModelsCannotBeDownloaded) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  const RunResult r =
      run_marlpdf(root, {"--semantic", "--selfcheck"}, {"MARLPDF_MODEL_HUB=https://127.0.0.1:1"});
  EXPECT_EQ(r.status, 101) << r.out << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty()) << r.out;
  EXPECT_EQ(lines.back(),
            "7. Downloading the English model, embedding both pages, searching by meaning");
  EXPECT_EQ(r.err, "Embedding did not finish: 0 of 2 pages\n");
  EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));
}

}  // namespace
}  // namespace marlpdf::cli
