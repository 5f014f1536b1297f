#include "query/chunk_dot.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace marl_core::query {
namespace {

std::int32_t plain_dot(const std::int8_t* a, const std::int8_t* b) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < kChunkDims; ++i) sum += a[i] * b[i];
  return sum;
}

std::vector<DotKernel> supported_kernels() {
  std::vector<DotKernel> out;
  for (DotKernel k : {DotKernel::Portable, DotKernel::Avx2, DotKernel::Avx512}) {
    if (dot_kernel_supported(k)) out.push_back(k);
  }
  return out;
}

std::string kernel_name(DotKernel k) {
  switch (k) {
    case DotKernel::Portable:
      return "portable";
    case DotKernel::Avx2:
      return "avx2";
    case DotKernel::Avx512:
      return "avx512";
  }
  return "?";
}

TEST(ChunkDots, PortableIsAlwaysSupportedAndTheFastestIsSupported) {
  EXPECT_TRUE(dot_kernel_supported(DotKernel::Portable));
  EXPECT_TRUE(dot_kernel_supported(fastest_dot_kernel()));
  if (__builtin_cpu_supports("avx512bw")) {
    EXPECT_EQ(fastest_dot_kernel(), DotKernel::Avx512);
  }
}

// Every kernel this processor runs against the plain sum: constant vectors at
// the extremes (the largest sums, -128 included) and random bytes over the
// whole range, in one call over many chunks so the per-call query set-up and
// the walk from chunk to chunk are both exercised.
TEST(ChunkDots, EveryKernelEqualsThePlainSum) {
  struct Fill {
    std::string name;
    int query;  // constant query byte; 999 for random bytes
    int chunk;  // constant chunk byte; 999 for random bytes
  };
  const std::vector<Fill> fills = {
      {"127 * 127", 127, 127},       {"-127 * -127", -127, -127},  {"-128 * -128", -128, -128},
      {"-128 * 127", -128, 127},     {"127 * -128", 127, -128},    {"zeros", 0, 0},
      {"random * random", 999, 999}, {"-128 * random", -128, 999}, {"random * -128", 999, -128},
  };
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> any_byte(-128, 127);
  const auto fill = [&](std::vector<std::int8_t>& bytes, int value) {
    for (auto& b : bytes) b = static_cast<std::int8_t>(value == 999 ? any_byte(rng) : value);
  };
  constexpr std::size_t kCount = 37;
  for (const Fill& f : fills) {
    std::vector<std::int8_t> query(kChunkDims);
    std::vector<std::int8_t> chunks(kCount * kChunkDims);
    fill(query, f.query);
    fill(chunks, f.chunk);
    // Extreme bytes at the first and last positions of some chunks.
    chunks[0] = -128;
    chunks[kChunkDims - 1] = 127;
    chunks[kCount * kChunkDims - 1] = -128;
    for (DotKernel k : supported_kernels()) {
      std::vector<std::int32_t> got(kCount, 12345);
      chunk_dots(k, query.data(), chunks.data(), kCount, got.data());
      for (std::size_t c = 0; c < kCount; ++c) {
        ASSERT_EQ(got[c], plain_dot(query.data(), chunks.data() + c * kChunkDims))
            << f.name << ", kernel " << kernel_name(k) << ", chunk " << c;
      }
      // Zero chunks write nothing.
      std::int32_t untouched = 777;
      chunk_dots(k, query.data(), chunks.data(), 0, &untouched);
      EXPECT_EQ(untouched, 777) << kernel_name(k);
    }
    EXPECT_EQ(chunk_dot(query.data(), chunks.data()), plain_dot(query.data(), chunks.data()))
        << f.name;
  }
}

TEST(ChunkDots, LargestMagnitudesFitThirtyTwoBits) {
  const std::vector<std::int8_t> lo(kChunkDims, -128);
  const std::vector<std::int8_t> hi(kChunkDims, 127);
  for (DotKernel k : supported_kernels()) {
    std::int32_t out = 0;
    chunk_dots(k, lo.data(), lo.data(), 1, &out);
    EXPECT_EQ(out, 128 * 128 * 384) << kernel_name(k);
    chunk_dots(k, lo.data(), hi.data(), 1, &out);
    EXPECT_EQ(out, -128 * 127 * 384) << kernel_name(k);
  }
}

}  // namespace
}  // namespace marl_core::query
