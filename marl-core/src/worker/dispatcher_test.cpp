/*
 * Tests request dispatch at two levels and, apart from that, the slot type that holds loaded
 * models. The first test calls the dispatcher in this process with paths that lead nowhere and
 * checks the kind of each reply. The second builds a small PDF and model folders in a temporary
 * home, starts a real worker and sends it one request of each kind over its pipes. Each of those
 * replies is judged by content taken from the generated document or from the size of the input.
 * The last test counts destructor runs to pin who owns the object in a slot.
 */
#include "worker/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "testing/embed_models.h"
#include "testing/ocr_resources.h"
#include "testing/pdf_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "worker/figures_layout.h"
#include "worker/worker_process.h"

namespace marl_core::worker {
namespace {

namespace fs = std::filesystem;

// The success kind (reply variant index) of each request kind.
std::size_t success_kind(const WorkerRequest& req) {
  // Indexed by the position of the request's alternative, giving the position of the reply's
  // alternative. Position 1 holds 4, so a request with index 1 must be answered by OcrDone.
  // Reordering either variant means reordering this table, and a new request kind needs an entry
  // here, since the lookup is not bounds-checked.
  static constexpr std::size_t kKinds[] = {0 /*Extracted*/, 4 /*OcrDone*/,   8 /*Rendered*/,
                                           1 /*Info*/,      2 /*Embedded*/,  3 /*Reranked*/,
                                           6 /*Outline*/,   7 /*Words*/,     5 /*Figures*/};
  return kKinds[req.index()];
}

// Every request kind gets one reply: its own success kind or an Error, and
// an Error from these handlers never claims the file is encrypted. Files
// and model folders here do not exist.
TEST(WorkerDispatcher, MissingInputsGetTheirOwnReplyOrAnError) {
  const std::filesystem::path missing = "/nonexistent/marl/test.pdf";
  const WorkerRequest rows[] = {
      request::Extract{missing},
      request::Ocr{missing, {1}, 150, {}},
      request::Render{missing, 1, 72, 800, {"x"}, false},
      request::ReadInfo{{missing}},
      request::Embed{EmbeddingProfile::English, "/nonexistent/models", {"q"}, true},
      request::Rerank{EmbeddingProfile::Multilingual, "/nonexistent/models", "q", {"p"}},
      request::Outline{missing},
      request::Words{missing, 1},
      request::Figures{missing, {records::FigurePageRequest{1, false, true, {}}}},
  };
  // One state serves all rows, so each request also runs after the failures of those before it.
  WorkerState state;
  for (const WorkerRequest& req : rows) {
    SCOPED_TRACE(request_label(req));
    const WorkerResponse reply = dispatch_worker_request(state, req);
    // Either outcome passes: the test does not fix which kinds answer a missing file with an Error
    // and which with a normal reply.
    if (const auto* err = std::get_if<response::Error>(&reply)) {
      EXPECT_FALSE(err->message.empty());
      EXPECT_FALSE(err->encrypted);
    } else {
      EXPECT_EQ(reply.index(), success_kind(req));
    }
  }
}

// Each kind reaches its own handler: a real worker, given a real PDF and
// generated models, answers every kind with its own success, holding what
// only that handler gives (an error, or another kind's answer, fails).
TEST(WorkerDispatcher, EveryKindIsAnsweredByItsOwnHandler) {
  const fs::path source = marl_testing::ocr_resource_dir();
  if (source.empty() || !fs::exists(source / "libpdfium.so"))
    GTEST_SKIP() << "no native resources set up";
  const fs::path exe = MARL_BINARY_DIR "/marlpdf";
  if (!fs::exists(exe)) GTEST_SKIP() << "marlpdf is not built";
  marl_testing::TempDir home;
  marl_testing::ScopedEnv env;
  const fs::path resources = home.path() / "resources";
  fs::create_directories(resources / "models");
  // Links rather than copies put the libraries and the models side by side in one folder, where
  // the generated layout model joins them.
  for (const char* lib : {"libpdfium.so", "libonnxruntime.so.1"})
    fs::create_symlink(source / lib, resources / lib);
  for (const auto& e : fs::directory_iterator(source / "models"))
    fs::create_symlink(e.path(), resources / "models" / e.path().filename());
  marl_testing::write_layout_test_model(resources / "models" / kLayoutModelFile);
  // Set before the worker is spawned further down: a running child does not see later changes to
  // its parent's environment.
  env.set("XDG_DATA_HOME", (home.path() / "data").string());
  env.set("XDG_CONFIG_HOME", (home.path() / "config").string());
  env.set("HOME", home.path().string());
  env.set("MARLPDF_RESOURCE_DIR", resources.string());
  env.unset("MARLPDF_OCR_GPU");

  // The two models get separate folders and different file names: model.onnx with tokenizer.json,
  // and reranker.onnx with reranker_tokenizer.json.
  const fs::path embedder = home.path() / "models" / "embed";
  const fs::path reranker = home.path() / "models" / "rerank";
  fs::create_directories(embedder);
  fs::create_directories(reranker);
  marl_testing::write_embed_test_model("sentence", embedder / "model.onnx", 384, {"type_ids"});
  marl_testing::write_text_file(embedder / "tokenizer.json",
                                marl_testing::wordpiece_tokenizer_json());
  marl_testing::write_embed_test_model("scores", reranker / "reranker.onnx", 2, {"type_ids"});
  marl_testing::write_text_file(reranker / "reranker_tokenizer.json",
                                marl_testing::wordpiece_tokenizer_json());

  // Each part is evidence for some row below: the text of page 1 for Extract and Words, the
  // picture on page 2 for Ocr and Figures, the outline entry for Outline and the title for
  // ReadInfo. Page numbers in requests count from 1.
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"the quick brown fox"}), marl_testing::image_page()};
  doc.outline = {{"Chapter one", 1, false, {}}};
  doc.info = {{"Title", "Dispatch"}};
  const fs::path pdf = marl_testing::write_pdf(home.path() / "doc.pdf", doc);

  struct Row {
    WorkerRequest request;
    // Must be false for a reply of any other kind. The checks get this from get_if, which gives
    // null on a mismatch and so ends the condition at its first operand.
    std::function<bool(const WorkerResponse&)> own;
  };
  const auto words_hold = [](const std::vector<records::OcrWordBox>& words, const char* word) {
    return std::ranges::any_of(words, [&](const auto& w) { return w.text == word; });
  };
  const Row rows[] = {
      {request::Extract{pdf},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Extracted>(&r);
         return x && x->page_count == 2 && !x->pages.empty() &&
                x->pages[0].text.find("quick") != std::string::npos;
       }},
      {request::Ocr{pdf, {2}, 150, {}},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::OcrDone>(&r);
         // Only the page number is checked, not recognized text.
         return x && x->pages.size() == 1 && x->pages[0].page_num == 2;
       }},
      {request::Render{pdf, 1, 72, 800, {"quick"}, false},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Rendered>(&r);
         // Four bytes per pixel and no padding between rows: an image of 600 by 800 must hold
         // 1,920,000 bytes. The width is converted first, so the product is computed in size_t.
         return x && x->width > 0 && x->rgba.size() == std::size_t{x->width} * x->height * 4;
       }},
      {request::ReadInfo{{pdf}},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Info>(&r);
         return x && x->infos.size() == 1 && x->infos[0].title == "Dispatch";
       }},
      {request::Embed{EmbeddingProfile::English, embedder, {"hello world", "brown fox"}, true},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Embedded>(&r);
         // One vector per text, as long as the dimension the generated model was written with.
         return x && x->vectors.size() == 2 && x->vectors[0].size() == 384;
       }},
      {request::Rerank{EmbeddingProfile::English, reranker, "quick", {"brown fox", "hello", "a"}},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Reranked>(&r);
         return x && x->scores.size() == 3;
       }},
      {request::Outline{pdf},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Outline>(&r);
         return x && x->entries.size() == 1 && x->entries[0].title == "Chapter one";
       }},
      {request::Words{pdf, 1},
       [&](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Words>(&r);
         return x && words_hold(x->words, "quick");
       }},
      {request::Figures{pdf, {records::FigurePageRequest{2, false, true, {}}}},
       [](const WorkerResponse& r) {
         const auto* x = std::get_if<response::Figures>(&r);
         return x && x->pages.size() == 1 && x->pages[0].page_num == 2;
       }},
  };
  // The same worker answers all rows in turn, so a crash in one handler also shows in the rows
  // after it.
  auto worker = spawn_worker_process(exe);
  ASSERT_TRUE(worker);
  for (const Row& row : rows) {
    SCOPED_TRACE(request_label(row.request));
    auto reply =
        call_worker(**worker, encode_worker_request(row.request), std::chrono::seconds(60));
    // A failed call ends the test because there is no reply to look into; a wrong reply below only
    // marks its row, and the others still run.
    ASSERT_TRUE(reply) << reply.error();
    const auto* err = std::get_if<response::Error>(&*reply);
    EXPECT_TRUE(row.own(*reply)) << "reply kind " << reply->index()
                                 << (err ? ": " + err->message : std::string());
  }
}

TEST(WorkerDispatcher, ResourceSlotsHoldOneTypedObject) {
  // Counts through a pointer, because the count has to be read after the object is gone.
  struct Model {
    int* drops;
    ~Model() { ++*drops; }
  };
  // Declared before the slot, so it outlives the slot and whatever object that still holds.
  int drops = 0;
  ResourceSlot slot;
  EXPECT_FALSE(slot.has_value());
  slot.emplace_new<Model>(&drops);
  ASSERT_NE(slot.get<Model>(), nullptr);
  EXPECT_EQ(slot.get<int>(), nullptr);  // another type is not there
  slot.emplace(std::make_unique<Model>(&drops));
  EXPECT_EQ(drops, 1);  // the old object went first
  slot.reset();
  // Two objects were made and two destructor runs seen, so neither was destroyed twice or left
  // behind.
  EXPECT_EQ(drops, 2);
  EXPECT_FALSE(slot.has_value());
}

}  // namespace
}  // namespace marl_core::worker
