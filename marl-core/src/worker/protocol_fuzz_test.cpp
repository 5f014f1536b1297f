// Bounded random-input test of the frame decoders: random bodies and
// mutations of valid ones must decode or fail with an error, never crash,
// hang or over-allocate (run it once under -DMARL_SANITIZE=ON). Seeds are
// fixed, so a failure repeats; MARL_FUZZ_ITERATIONS raises the count.

#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "worker/protocol.h"

namespace marl_core::worker {

namespace {

std::uint64_t iterations() {
  if (const char* env = std::getenv("MARL_FUZZ_ITERATIONS")) return std::strtoull(env, nullptr, 10);
  return 100000;
}

std::vector<Bytes> seeds() {
  std::vector<Bytes> out;
  const WorkerRequest requests[] = {
      request::Extract{"a.pdf"},
      request::Ocr{"a", {1, 2, 300}, 150, {NormRect{0, 0, 1, 1}}},
      request::Render{"a", 3, 144, 800, {"x", "yz"}, true},
      request::ReadInfo{{"a", "b"}},
      request::Embed{EmbeddingProfile::Multilingual, "m", {"one", "two"}, false},
      request::Rerank{EmbeddingProfile::English, "m", "q", {"p", "pp"}},
      request::Outline{"a"},
      request::Words{"a", 7},
      request::Figures{"a", {FigurePageRequest{1, true, true, {OcrWordBox{"w", {0, 0, 1, 1}}}}}},
  };
  for (const auto& r : requests) out.push_back(encode_worker_request(r));
  const WorkerResponse replies[] = {
      response::Extracted{2, {ExtractedPage{1, "t", true, true}}, true, PdfInfo{"A", -5, "T"}, {OutlineEntry{"T", 2, 1}},
                          {PageRegions{1, {NormRect{0, 0, 1, 1}}}}, "0f"},
      response::Info{{PdfInfo{}, PdfInfo{"a", 1, "b"}}},
      response::Embedded{{{1, 2, 3}, {}}},
      response::Reranked{{0.5f, 1.5f}},
      response::OcrDone{{OcrPageOutput{3, "x", {OcrWordBox{"x", {}}}}}},
      response::Figures{{PageFigures{1, {FigureBox{"table", {}, 0.5f, "t"}}}}},
      response::Outline{{OutlineEntry{"", 1, 0x80}}},
      response::Words{{OcrWordBox{"w", {}}}},
      response::Rendered{2, 1, 10, 20, Bytes(8, 0xAB), {NormRect{}}, 5},
      response::Error{"no", true, false},
  };
  for (const auto& r : replies) out.push_back(encode_worker_response(r));
  return out;
}

void decode_both(const Bytes& body) {
  auto req = decode_worker_request(body);
  if (req) {
    // What decodes must encode again and decode to the same value (compared
    // as bytes, since NaN floats compare unequal).
    const Bytes canonical = encode_worker_request(*req);
    auto again = decode_worker_request(canonical);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(encode_worker_request(*again), canonical);
  } else {
    ASSERT_FALSE(req.error().message.empty());
  }
  auto resp = decode_worker_response(body);
  if (resp) {
    const Bytes canonical = encode_worker_response(*resp);
    auto again = decode_worker_response(canonical);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(encode_worker_response(*again), canonical);
  } else {
    ASSERT_FALSE(resp.error().message.empty());
  }
}

TEST(WorkerProtocolFuzz, RandomBodiesNeverCrash) {
  std::mt19937_64 rng(0x5eed0001);
  const std::uint64_t n = iterations();
  for (std::uint64_t i = 0; i < n; ++i) {
    Bytes body(rng() % 64);
    for (auto& b : body) b = static_cast<std::uint8_t>(rng());
    // Bias the first byte towards valid tags so the decoders get past it.
    if (!body.empty() && (rng() & 1)) body[0] = static_cast<std::uint8_t>(rng() % 10);
    decode_both(body);
    if (HasFatalFailure()) return;
  }
}

TEST(WorkerProtocolFuzz, MutatedMessagesNeverCrash) {
  std::mt19937_64 rng(0x5eed0002);
  const std::vector<Bytes> valid = seeds();
  const std::uint64_t n = iterations();
  for (std::uint64_t i = 0; i < n; ++i) {
    Bytes body = valid[rng() % valid.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 5) {
        case 0:  // flip a byte
          if (!body.empty()) body[rng() % body.size()] = static_cast<std::uint8_t>(rng());
          break;
        case 1:  // cut the end off
          if (!body.empty()) body.resize(rng() % body.size());
          break;
        case 2:  // insert a byte
          body.insert(body.begin() + static_cast<std::ptrdiff_t>(body.empty() ? 0 : rng() % body.size()),
                      static_cast<std::uint8_t>(rng()));
          break;
        case 3:  // a huge count or length somewhere
          if (body.size() > 1) {
            const std::size_t at = 1 + rng() % (body.size() - 1);
            const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
            body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), huge.begin(),
                        huge.begin() + static_cast<std::ptrdiff_t>(1 + rng() % huge.size()));
          }
          break;
        default:  // append junk
          body.push_back(static_cast<std::uint8_t>(rng()));
      }
    }
    decode_both(body);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace marl_core::worker
