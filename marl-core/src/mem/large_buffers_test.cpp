#include "mem/large_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace marl_core::mem {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return v;
}

// A frame grows chunk by chunk while it is read: what arrived stays, and
// what is added reads as zero, small or large.
TEST(LargeBuffers, ResizeKeepsTheBytesAndZeroesTheRest) {
  struct Case {
    std::size_t from, to;
  };
  for (const Case c : {Case{0, 16}, Case{100, 4096}, Case{1 << 20, (2 << 20) + 3},
                       Case{3 << 20, 9 << 20}, Case{9 << 20, 5 << 20}}) {
    std::vector<std::uint8_t> bytes = counting(c.from);
    resize_large(bytes, c.to);
    ASSERT_EQ(bytes.size(), c.to) << c.from << " -> " << c.to;
    const std::vector<std::uint8_t> expected = counting(c.from);
    for (std::size_t i = 0; i < c.to; ++i) {
      const std::uint8_t want = i < c.from ? expected[i] : 0;
      ASSERT_EQ(bytes[i], want) << c.from << " -> " << c.to << " at " << i;
    }
  }
}

TEST(LargeBuffers, CopyHoldsTheSameBytes) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{(4 << 20) + 1}}) {
    const std::vector<std::uint8_t> source = counting(n);
    EXPECT_EQ(copy_large(source.data(), source.size()), source) << n;
  }
}

}  // namespace
}  // namespace marl_core::mem
