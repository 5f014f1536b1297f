/*
 * Checks the model catalogue against literal ids, row counts and byte totals, then runs the
 * presence tests and the clean-up on real files in temporary folders. touch and fill_profile lay
 * out a models folder from the catalogue's own tables, so new rows are picked up there without
 * edits. The counts and totals are written out on purpose and must be changed together with a
 * table.
 */
#include "embed/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "testing/embed_models.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::embed {
namespace {

namespace fs = std::filesystem;

TEST(Catalogue, ParsesModelIdsExactly) {
  struct Case {
    std::string text;
    EmbeddingProfile profile;
  };
  // Upper case and a trailing space must both fail to match, because the ids are compared byte for
  // byte with folder names.
  const Case cases[] = {
      {"mdbr-leaf-ir-q8", EmbeddingProfile::English},
      {"granite-97m-multilingual-r2-q8", EmbeddingProfile::Multilingual},
      {"MDBR-LEAF-IR-Q8", EmbeddingProfile::None},
      {"mdbr-leaf-ir-q8 ", EmbeddingProfile::None},
      {"", EmbeddingProfile::None},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_model_id(c.text), c.profile) << "'" << c.text << "'";
  EXPECT_EQ(model_id(EmbeddingProfile::English).size(), 15U);
  EXPECT_EQ(model_id(EmbeddingProfile::Multilingual).size(), 30U);
  EXPECT_TRUE(model_id(EmbeddingProfile::None).empty());
}

TEST(Catalogue, TablesHoldTheirRowsInOrderAndAddUp) {
  struct Case {
    EmbeddingProfile profile;
    std::size_t embedder_rows, reranker_rows;
    std::uint64_t embedder_bytes, reranker_bytes, total;
  };
  // The sums are literals, so a slip in any single size is noticed: the English embedder rows give
  // 220597 + 22954752 + 711661 = 23887010.
  const Case cases[] = {
      {EmbeddingProfile::English, 3, 5, 23887010, 20976634, 44863644},
      {EmbeddingProfile::Multilingual, 2, 2, 123549550, 135317762, 258867312},
  };
  for (const auto& c : cases) {
    std::uint64_t e = 0, r = 0;
    for (const auto& row : embedder_files(c.profile)) e += row.size;
    for (const auto& row : reranker_files(c.profile)) r += row.size;
    EXPECT_EQ(embedder_files(c.profile).size(), c.embedder_rows);
    EXPECT_EQ(reranker_files(c.profile).size(), c.reranker_rows);
    EXPECT_EQ(e, c.embedder_bytes);
    EXPECT_EQ(r, c.reranker_bytes);
    EXPECT_EQ(total_model_bytes(c.profile), c.total);
    // A digest is either unknown (empty, never matching) or 64 hex digits.
    for (const auto& row : all_model_files(c.profile)) {
      EXPECT_TRUE(row.sha256.empty() || row.sha256.size() == 64) << row.file_name;
    }
  }
  // Also fixes the order of the rows, which row counts and sums would not reveal.
  EXPECT_EQ(embedder_files(EmbeddingProfile::English)[1].file_name, "model_quantized.onnx_data");
  EXPECT_EQ(model_file_url("https://hub.example", embedder_files(EmbeddingProfile::English)[0]),
            "https://hub.example/MongoDB/mdbr-leaf-ir/resolve/4262131b32c3182bd06e67e92ae69d7bd66e0c5c/"
            "onnx/model_quantized.onnx");
}

TEST(Catalogue, HubAddressComesFromTheEnvironmentWhenSet) {
  marl_testing::ScopedEnv env;
  // Cleared first, so that a value set in the environment running the tests cannot decide the
  // default case.
  env.unset("MARLPDF_MODEL_HUB");
  EXPECT_EQ(model_hub_base(), "https://huggingface.co");
  // The trailing slash must be gone from the result, as the address builder adds its own.
  env.set("MARLPDF_MODEL_HUB", "https://127.0.0.1:4443/");
  EXPECT_EQ(model_hub_base(), "https://127.0.0.1:4443");
}

// Creates the parent folders too, so touching a file is enough to bring its profile folder into
// being. The default content is a single byte, far from any catalogue size.
void touch(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  marl_testing::write_text_file(p, text);
}

// Embedder and reranker files can be laid out separately, which lets a test build a profile that
// is only partly there.
void fill_profile(const fs::path& models, EmbeddingProfile profile, bool embedder, bool reranker) {
  const auto dir = model_dir_for_profile(profile, models);
  if (embedder) {
    for (const auto& row : embedder_files(profile)) touch(dir / row.file_name);
  }
  if (reranker) {
    for (const auto& row : reranker_files(profile)) touch(dir / row.file_name);
  }
}

TEST(Catalogue, PresenceTestsLookAtNamesOnly) {
  marl_testing::TempDir models;
  const auto en = model_dir_for_profile(EmbeddingProfile::English, models.path());
  EXPECT_EQ(en, models.path() / "mdbr-leaf-ir-q8");
  EXPECT_FALSE(embedding_model_files(EmbeddingProfile::English, models.path()));
  EXPECT_FALSE(reranker_model_files(EmbeddingProfile::English, models.path()));

  // All embedder files, four of the five reranker files.
  fill_profile(models.path(), EmbeddingProfile::English, true, true);
  // Taking away one reranker file must turn only the reranker test false, since each test reads
  // its own table.
  fs::remove(en / "reranker_head_out.safetensors");
  EXPECT_TRUE(embedding_model_files(EmbeddingProfile::English, models.path()));
  EXPECT_FALSE(reranker_model_files(EmbeddingProfile::English, models.path()));
  EXPECT_FALSE(embedding_model_files(EmbeddingProfile::Multilingual, models.path()));

  // A one-byte tokenizer counts as present; a link to a file too.
  EXPECT_EQ(fs::file_size(en / "tokenizer.json"), 1U);
  // The link replaces the file removed above, so the reranker set is complete again although one
  // name leads to the wrong content.
  fs::create_symlink(en / "tokenizer.json", en / "reranker_head_out.safetensors");
  EXPECT_TRUE(reranker_model_files(EmbeddingProfile::English, models.path()));

  // A folder in the place of a file does not.
  fs::remove(en / "model.onnx");
  // The file has to be removed beforehand, because create_directory does not replace an existing
  // file.
  fs::create_directory(en / "model.onnx");
  EXPECT_FALSE(embedding_model_files(EmbeddingProfile::English, models.path()));
  EXPECT_FALSE(embedding_model_files(EmbeddingProfile::None, models.path()));
}

// Lists everything below root by relative path, folders included. A set is used because directory
// iteration has no fixed order.
std::set<std::string> names_below(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

TEST(Catalogue, PruneKeepsCatalogueDataOnly) {
  marl_testing::TempDir models;
  const auto& m = models.path();
  fill_profile(m, EmbeddingProfile::English, true, true);
  // The multilingual profile gets no reranker files, so the clean-up also has to cope with an
  // incomplete profile.
  fill_profile(m, EmbeddingProfile::Multilingual, true, false);
  const auto en = model_dir_for_profile(EmbeddingProfile::English, m);
  const auto ml = model_dir_for_profile(EmbeddingProfile::Multilingual, m);
  fs::remove(en / "model.onnx");
  fs::create_directories(en / "model.onnx");  // a folder of a catalogue name stays
  touch(en / ".tmpAbC123");                   // a download's temporary file stays
  touch(en / "notes.txt");
  touch(en / "digests.json");                   // the record of verified digests stays
  touch(m / "digests.json");                    // only inside a profile folder
  touch(ml / "reranker_head_out.safetensors");  // the other profile's name goes
  touch(ml / ".tmp");
  // An unknown folder inside a profile folder must go together with its contents.
  touch(ml / "old" / "inner.bin");
  touch(m / "readme.txt");
  touch(m / "old-model" / "model.onnx");
  touch(m / ".tmpAbC123");  // only kept inside a profile folder
  // The link and its target are both stale here, so neither may be left, whichever is removed
  // first.
  fs::create_symlink(m / "old-model", m / "link-to-folder");

  prune_model_dirs(m);

  // The two profile folders are listed themselves because names_below reports folders as well as
  // files.
  std::set<std::string> expected = {"mdbr-leaf-ir-q8", "granite-97m-multilingual-r2-q8"};
  for (const auto& row : all_model_files(EmbeddingProfile::English)) expected.insert("mdbr-leaf-ir-q8/" + std::string(row.file_name));
  for (const auto& row : embedder_files(EmbeddingProfile::Multilingual)) {
    expected.insert("granite-97m-multilingual-r2-q8/" + std::string(row.file_name));
  }
  expected.insert("mdbr-leaf-ir-q8/.tmpAbC123");
  expected.insert("mdbr-leaf-ir-q8/digests.json");
  expected.insert("granite-97m-multilingual-r2-q8/.tmp");
  // Comparing the whole sets catches both kinds of mistake: something kept that should go and
  // something removed that should stay.
  EXPECT_EQ(names_below(m), expected);
  // The name alone does not tell a file from a folder, so this confirms that the folder called
  // model.onnx was left as it was.
  EXPECT_TRUE(fs::is_directory(en / "model.onnx"));
}

TEST(Catalogue, PruneOfAMissingFolderDoesNothing) {
  marl_testing::TempDir root;
  // The call must return without throwing, and the check below shows that it does not create the
  // folder either.
  prune_model_dirs(root.path() / "absent");
  EXPECT_FALSE(fs::exists(root.path() / "absent"));
}

}  // namespace
}  // namespace marl_core::embed
