#include "mem/large_buffers.h"

#include <gtest/gtest.h>
#include <malloc.h>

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

// How many times the calling thread's heap grows while 16 MiB of 64 KiB
// blocks are made, the heap's free top given back first; the blocks are
// freed afterwards. On the main thread, the only one here, mallinfo2's
// figure is that heap's size.
int heap_growths_for_small_blocks(std::size_t step) {
  EXPECT_TRUE(grow_heaps_in_steps_of(step));
  ::malloc_trim(0);
  std::vector<void*> blocks;
  int growths = 0;
  std::size_t size = ::mallinfo2().arena;
  for (int i = 0; i < 256; ++i) {
    blocks.push_back(::operator new(std::size_t{64} << 10));
    const std::size_t now = ::mallinfo2().arena;
    if (now != size) ++growths;
    size = now;
  }
  for (void* block : blocks) ::operator delete(block);
  return growths;
}

// The window's start makes its blocks with a few system calls; the rest of
// its run keeps no more free room than the allocator keeps on its own.
TEST(LargeBuffers, HeapsGrowInTheStepsAsked) {
#ifdef MARL_SANITIZE
  GTEST_SKIP() << "the sanitizer's allocator has no such step";
#endif
  // A growth of the allocator's own step holds three of the blocks at most.
  EXPECT_GE(heap_growths_for_small_blocks(kDefaultHeapStep), 40);
  EXPECT_LE(heap_growths_for_small_blocks(kStartHeapStep), 3);
  EXPECT_GE(heap_growths_for_small_blocks(kDefaultHeapStep), 40);
}

}  // namespace
}  // namespace marl_core::mem
