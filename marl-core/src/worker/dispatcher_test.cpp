#include "worker/dispatcher.h"

#include <gtest/gtest.h>

namespace marl_core::worker {
namespace {

// The success kind (reply variant index) of each request kind.
std::size_t success_kind(const WorkerRequest& req) {
  static constexpr std::size_t kKinds[] = {0 /*Extracted*/, 4 /*OcrDone*/,   8 /*Rendered*/,
                                           1 /*Info*/,      2 /*Embedded*/,  3 /*Reranked*/,
                                           6 /*Outline*/,   7 /*Words*/,     5 /*Figures*/};
  return kKinds[req.index()];
}

// Every request kind gets one reply: its own success kind or an Error, and
// an Error from these handlers never claims the file is encrypted. Files
// and model folders here do not exist, so nothing can succeed by accident
// of a wrong handler.
TEST(WorkerDispatcher, EveryKindGetsItsOwnReplyOrAnError) {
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
  WorkerState state;
  for (const WorkerRequest& req : rows) {
    SCOPED_TRACE(request_label(req));
    const WorkerResponse reply = dispatch_worker_request(state, req);
    if (const auto* err = std::get_if<response::Error>(&reply)) {
      EXPECT_FALSE(err->message.empty());
      EXPECT_FALSE(err->encrypted);
    } else {
      EXPECT_EQ(reply.index(), success_kind(req));
    }
  }
}

TEST(WorkerDispatcher, ResourceSlotsHoldOneTypedObject) {
  struct Model {
    int* drops;
    ~Model() { ++*drops; }
  };
  int drops = 0;
  ResourceSlot slot;
  EXPECT_FALSE(slot.has_value());
  slot.emplace_new<Model>(&drops);
  ASSERT_NE(slot.get<Model>(), nullptr);
  EXPECT_EQ(slot.get<int>(), nullptr);  // another type is not there
  slot.emplace(std::make_unique<Model>(&drops));
  EXPECT_EQ(drops, 1);  // the old object went first
  slot.reset();
  EXPECT_EQ(drops, 2);
  EXPECT_FALSE(slot.has_value());
}

}  // namespace
}  // namespace marl_core::worker
