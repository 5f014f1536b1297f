// The self-check run as the real executable.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "cli/test_support.h"
#include "embed/catalogue.h"
#include "testing/embed_models.h"
#include "testing/https_server.h"
#include "testing/model_hub.h"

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

// Under umask 000 the temporary folder the self-check makes its index and
// PDFs in is still the user's alone, so the index is not refused there; a
// TMPDIR that any account may change is not used at all.
TEST(SelfCheck, ItsTemporaryFolderIsPrivateWhateverTheUmask) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  marl_testing::TempDir root;
  fs::create_directories(root / "tmp");  // TMPDIR as the system has it, not 0777
  fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit);
  const mode_t old_mask = ::umask(0);
  const RunResult r = run_marlpdf(root, {"--selfcheck"});
  ::umask(old_mask);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("SELFCHECK OK"), std::string::npos) << r.out;
  EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));

  marl_testing::TempDir open_root;
  fs::create_directories(open_root / "tmp");
  fs::permissions(open_root / "tmp", fs::perms::all);
  const RunResult refused = run_marlpdf(open_root, {"--selfcheck"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("can be changed by other users"), std::string::npos) << refused.err;
  EXPECT_FALSE(mode_temp_folder_left(open_root / "tmp"));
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

// The words the tiny embedder of the hub below knows, in two groups of one
// meaning each: what senses light, and what measures or sets heat. Every
// other word embeds as nothing.
const std::vector<std::string> kMeaningWords = {
    "photonic", "sensor",      "light", "detector",                    // ids 5-8
    "thermal",  "calibration", "heat",  "measurement", "adjustment"};  // ids 9-13

// What the loopback hub serves for a catalogue row of the English profile,
// at the row's exact size: the tiny embedder and its tokenizer (padded), and
// filler for the files the self-check does not load.
std::string hub_bytes(const marl_core::embed::ModelFile& row, const fs::path& scratch) {
  if (row.file_name == "model.onnx") {
    const fs::path model = scratch / "model.onnx";
    marl_testing::write_embed_test_model(
        "sentence", model, 384, {"groups=5,6,7,8/9,10,11,12,13", fmt::format("size={}", row.size)});
    return marl_testing::read_file_bytes(model);
  }
  std::string bytes;
  if (row.file_name == "tokenizer.json")
    bytes = marl_testing::wordpiece_tokenizer_json(kMeaningWords);
  bytes.resize(row.size, bytes.empty() ? static_cast<char>(row.size % 251) : ' ');
  return bytes;
}

// With "--semantic" and a loopback hub that serves the English profile and
// the hub's file lists, the run downloads every file checked against the
// lists, embeds both pages with the tiny embedder and finds each page by the
// meaning of words it does not contain.
TEST(SelfCheck, SemanticStepDownloadsEmbedsAndFindsPagesByMeaning) {
  if (!resources_present()) GTEST_SKIP() << "no native resources; run scripts/setup";
  namespace embed = marl_core::embed;
  marl_testing::TempDir root, hub_root, scratch;
  marl_testing::HttpsServer server(hub_root.path());
  marl_testing::ModelHubFiles hub(hub_root.path());
  const auto rows = embed::all_model_files(embed::EmbeddingProfile::English);
  for (const auto& row : rows) {
    // The tokenizers are kept in git, the rest as large files.
    hub.add(row.repository, row.revision, row.repo_path, hub_bytes(row, scratch.path()),
            !row.file_name.ends_with("tokenizer.json"));
  }
  const RunResult r = run_marlpdf(root, {"--semantic", "--selfcheck"},
                                  {"MARLPDF_MODEL_HUB=" + server.origin(),
                                   "MARLPDF_MODEL_HUB_CA=" + server.ca_file().string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[lines.size() - 3],
            "7. Downloading the English model, embedding both pages, searching by meaning");
  EXPECT_EQ(lines[lines.size() - 2].rfind("   -> Semantic search OK (", 0), 0U)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "SELFCHECK OK");
  // Every file once; the folder lists before them.
  const auto requests = server.requests();
  for (const auto& row : rows) {
    const auto file =
        marl_testing::ModelHubFiles::file_path(row.repository, row.revision, row.repo_path);
    const auto list =
        marl_testing::ModelHubFiles::list_path(row.repository, row.revision, row.repo_path);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), file), 1) << file;
    const auto list_at = std::find(requests.begin(), requests.end(), list);
    EXPECT_LT(list_at, std::find(requests.begin(), requests.end(), file)) << list;
  }
  EXPECT_FALSE(mode_temp_folder_left(root / "tmp"));
}

}  // namespace
}  // namespace marlpdf::cli
