#include "mem/large_buffers.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace marl_core::mem {

void advise_huge_pages(void* data, std::size_t size) {
  if (data == nullptr || size < kLargeBufferBytes) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + size) / page * page;
  if (last <= first) return;
  // Advice only: a kernel without transparent huge pages answers EINVAL.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void resize_large(std::vector<std::uint8_t>& bytes, std::size_t size) {
  if (size > bytes.capacity() && size >= kLargeBufferBytes) {
    std::vector<std::uint8_t> grown;
    grown.reserve(size);
    advise_huge_pages(grown.data(), grown.capacity());
    grown.assign(bytes.begin(), bytes.end());
    bytes.swap(grown);
  }
  bytes.resize(size);
}

std::vector<std::uint8_t> copy_large(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size);
  advise_huge_pages(out.data(), out.capacity());
  out.assign(data, data + size);
  return out;
}

bool return_large_blocks_when_freed() {
  // A fixed threshold also stops the allocator from raising it after each
  // freed block, which would move later images into the heap, where a freed
  // image stays resident between live ones.
  return ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBufferBytes * 2)) == 1;
}

bool keep_large_blocks_for_reuse() {
  // Blocks up to 64 MiB (a page image up to about 4000 x 4000 px) come from
  // the heap and are reused; the heap's free top is given back past 128 MiB.
  return ::mallopt(M_MMAP_THRESHOLD, 64 << 20) == 1 && ::mallopt(M_TRIM_THRESHOLD, 128 << 20) == 1;
}

bool grow_heaps_in_steps_of(std::size_t bytes) {
  return ::mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 1;
}

void give_back_free_heap_memory() { (void)::malloc_trim(0); }

}  // namespace marl_core::mem
