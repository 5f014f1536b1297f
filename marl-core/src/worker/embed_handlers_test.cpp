// The Embed and Rerank requests end to end: a real "marlpdf --worker" child
// loads generated models through ONNX Runtime and keeps them between
// requests of the same model folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "embed/embedder.h"
#include "embed/reranker.h"
#include "testing/embed_models.h"
#include "testing/ocr_resources.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "worker/protocol.h"
#include "worker/worker_process.h"

namespace marl_core::worker {
namespace {

namespace fs = std::filesystem;

const fs::path kWorkerExe = MARL_BINARY_DIR "/marlpdf";

// Gives each test its own worker, temporary home and environment. When SetUp skips, the test body
// does not run, so worker_ is not used while null.
class ModelRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    resources_ = marl_testing::ocr_resource_dir();
    if (resources_.empty()) GTEST_SKIP() << "no ONNX Runtime set up";
    if (!fs::exists(kWorkerExe)) GTEST_SKIP() << "marlpdf is not built";
    env_.set("XDG_DATA_HOME", (home_.path() / "data").string());
    env_.set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    env_.set("HOME", home_.path().string());
    env_.set("MARLPDF_RESOURCE_DIR", resources_.string());
    marl_testing::use_ocr_resources();
    auto w = spawn_worker_process(kWorkerExe);
    ASSERT_TRUE(w);
    worker_ = std::move(*w);
  }

  // EXPECT is used because ASSERT cannot return from a function with a result. After a failed call
  // the caller gets a default reply, which holds the variant's first alternative, so a get_if for
  // Embedded, Reranked or Error gives null and the test stops there.
  WorkerResponse call(const WorkerRequest& req) {
    auto reply = call_worker(*worker_, encode_worker_request(req), std::chrono::seconds(60));
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? std::move(*reply) : WorkerResponse{};
  }

  // The tokenizer's file name follows from the model's, as a reranker folder uses names of its
  // own.
  fs::path model_folder(const std::string& name, std::string_view kind, const char* model_file, int dim) {
    const auto d = home_.path() / "models" / name;
    fs::create_directories(d);
    marl_testing::write_embed_test_model(kind, d / model_file, dim, {"type_ids"});
    const bool reranker = std::string_view(model_file) == "reranker.onnx";
    marl_testing::write_text_file(d / (reranker ? "reranker_tokenizer.json" : "tokenizer.json"),
                                  marl_testing::wordpiece_tokenizer_json());
    return d;
  }

  // Members are destroyed in reverse order: the worker goes first, then the environment, then the
  // temporary folder its files lie in.
  fs::path resources_;
  marl_testing::TempDir home_;
  marl_testing::ScopedEnv env_;
  std::unique_ptr<WorkerProcess> worker_;
};

TEST_F(ModelRequests, EmbedKeepsTheModelOfOneFolder) {
  const auto a = model_folder("a", "sentence", "model.onnx", 384);
  const auto b = model_folder("b", "sentence", "model.onnx", 768);
  std::vector<std::string> texts;
  // Six texts are "hello world" (0, 3, 6, 9, 12, 15) and eleven are the other one. Repeated texts
  // must still get a vector each, in input order.
  for (int i = 0; i < 17; ++i) texts.push_back(i % 3 == 0 ? "hello world" : "the quick brown fox");

  // The same vectors as the embedder gives in this process.
  auto local = embed::load_embedder(a, false, 1);
  ASSERT_TRUE(local.has_value()) << local.error();
  auto want = embed::embed_texts(*local, texts, true);
  ASSERT_TRUE(want.has_value());

  struct Step {
    fs::path folder;
    bool remove_model_first;
    bool ok;
  };
  // After the first request the model file of "a" goes: the loaded model
  // still answers; a request for "b" replaces it, so "a" must load again
  // and fails with the runtime's message.
  const Step steps[] = {{a, false, true}, {a, true, true}, {b, false, true}, {a, false, false}};
  for (const auto& s : steps) {
    // Applies to the second step only. It relies on the first step having loaded "a" already.
    if (s.remove_model_first) fs::remove(a / "model.onnx");
    const auto reply = call(request::Embed{EmbeddingProfile::English, s.folder, texts, true});
    if (!s.ok) {
      const auto* e = std::get_if<response::Error>(&reply);
      ASSERT_NE(e, nullptr);
      // Load failures are reported as transient, so the handler leaves another try open.
      EXPECT_TRUE(e->transient);
      EXPECT_FALSE(e->encrypted);
      EXPECT_THAT(e->message, ::testing::HasSubstr("model.onnx"));
      continue;
    }
    const auto* got = std::get_if<response::Embedded>(&reply);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->vectors.size(), 17U);
    // Vectors of "b" have 768 values and no local counterpart, so only their number and length are
    // checked.
    if (s.folder == a) {
      for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got->vectors[i], (*want)[i]) << i;
    }
    for (const auto& v : got->vectors) {
      double n = 0;
      for (float x : v) n += x * x;
      // Every vector must have unit length, whichever model made it.
      EXPECT_NEAR(std::sqrt(n), 1.0, 1e-5);
    }
  }
}

TEST_F(ModelRequests, RerankScoresPassagesAndReportsLoadFailures) {
  const auto d = model_folder("r", "scores", "reranker.onnx", 2);
  std::vector<std::string> passages;
  for (int i = 0; i < 40; ++i) passages.push_back(i % 2 ? "hello world" : "brown fox");
  // Uses 384, the pair limit the handler picks for the English profile, so both sides work under
  // the same limit.
  auto local = embed::load_reranker(d, 1, 384);
  ASSERT_TRUE(local.has_value()) << local.error();
  auto want = embed::rerank_passages(*local, "quick", passages);
  ASSERT_TRUE(want.has_value());

  const auto reply = call(request::Rerank{EmbeddingProfile::English, d, "quick", passages});
  const auto* got = std::get_if<response::Reranked>(&reply);
  ASSERT_NE(got, nullptr);
  // Exact equality, though the worker may use up to four threads and the local run uses one:
  // scores must not depend on the thread count, and must keep the order of the passages.
  EXPECT_EQ(got->scores, *want);

  // Sent to the worker that still holds the first reranker: naming another folder must lead to a
  // load, and its failure must come back as an Error instead of scores from the old model.
  const auto missing = call(request::Rerank{EmbeddingProfile::Multilingual, home_.path() / "absent", "q", {"p"}});
  const auto* e = std::get_if<response::Error>(&missing);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->transient);
  EXPECT_THAT(e->message, ::testing::HasSubstr("reranker.onnx"));
}

}  // namespace
}  // namespace marl_core::worker
