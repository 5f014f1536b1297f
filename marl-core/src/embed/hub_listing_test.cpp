/*
 * Checks the address built for a nested and a top-level file, then runs find_listed_file over a
 * table of small JSON lists, with no network access. Each case holds either the expected error
 * text or the expected digests.
 */
#include "embed/hub_listing.h"

#include <gtest/gtest.h>

namespace marl_core::embed {
namespace {

TEST(HubListing, TheAddressNamesTheFolderOfTheFile) {
  // The local name and the repository path differ here, which shows that the folder is taken from
  // the repository path.
  const ModelFile nested{"reranker_head_norm.safetensors", "org/repo", "abc123",
                         "3_LayerNorm/model.safetensors",  "",         2200};
  const ModelFile top{"tokenizer.json", "org/repo", "abc123", "tokenizer.json", "", 5};
  EXPECT_EQ(hub_listing_url("https://hub", nested),
            "https://hub/api/models/org/repo/tree/abc123/3_LayerNorm");
  EXPECT_EQ(hub_listing_url("https://hub", top), "https://hub/api/models/org/repo/tree/abc123");
}

TEST(HubListing, FindsTheFileEntryAndItsDigest) {
  const std::string sha(64, 'a');
  const std::string oid(40, 'b');
  // The failing cases leave out the last two members, which are then empty and are not looked at.
  const struct {
    const char* name;
    std::string list;
    std::string error;  // empty: found
    std::string lfs_sha256;
    std::string git_oid;
  } cases[] = {
      {"large file",
       R"([{"type":"file","path":"m.onnx","size":7,"oid":")" + oid + R"(","lfs":{"oid":")" + sha +
           R"(","size":7,"pointerSize":134}}])",
       "", sha, ""},
      {"small file, digest in capitals",
       R"([{"type":"file","path":"m.onnx","size":7,"oid":")" + std::string(40, 'B') + R"("}])", "",
       "", oid},
      {"no large-file part", R"([{"path":"m.onnx","size":7,"oid":")" + oid + R"(","lfs":null}])",
       "", "", oid},
      {"a folder of the same name is not the file",
       R"([{"type":"directory","path":"m.onnx","size":0,"oid":")" + oid + R"("}])",
       "the model hub does not list m.onnx"},
      {"another path only", R"([{"path":"onnx/m.onnx","size":7,"oid":")" + oid + R"("}])",
       "the model hub does not list m.onnx"},
      {"size as text", R"([{"path":"m.onnx","size":"7","oid":")" + oid + R"("}])",
       "the model hub lists no size for m.onnx"},
      {"negative size", R"([{"path":"m.onnx","size":-7,"oid":")" + oid + R"("}])",
       "the model hub lists no size for m.onnx"},
      {"short git id", R"([{"path":"m.onnx","size":7,"oid":"abc"}])",
       "the model hub lists no usable digest for m.onnx"},
      {"large file digest with a prefix",
       R"([{"path":"m.onnx","size":7,"oid":")" + oid + R"(","lfs":{"oid":"sha256:)" + sha +
           R"(","size":7}}])",
       "the model hub lists no usable large-file digest for m.onnx"},
      {"empty text", "", "the model hub's file list is not JSON"},
      {"an object", R"({"path":"m.onnx"})", "the model hub's file list is not a list of files"},
  };
  for (const auto& c : cases) {
    // All cases go through the same assertions, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    const auto found = find_listed_file(c.list, "m.onnx");
    if (!c.error.empty()) {
      // ASSERT rather than EXPECT: it leaves the test at once, because error() must not be called
      // on a result that holds a value.
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error(), c.error);
      continue;
    }
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->size, 7U);
    // Both digests are compared in each successful case, which also proves that the one that does
    // not apply stays empty.
    EXPECT_EQ(found->lfs_sha256, c.lfs_sha256);
    EXPECT_EQ(found->git_oid, c.git_oid);
  }
}

}  // namespace
}  // namespace marl_core::embed
