#pragma once

// Large byte buffers: page images cross from the worker to the window in
// buffers of several MiB. Each fresh page of memory costs a page fault on
// its first write, which on a loaded machine dominates the time a page
// image takes to arrive; these calls keep that cost down, and keep memory
// that holds no image from staying resident.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marl_core::mem {

// Buffers from this size on are "large".
inline constexpr std::size_t kLargeBufferBytes = std::size_t{2} << 20;

// Asks the kernel to back the pages of [data, data + size) with huge pages
// where it can (one fault per 2 MiB instead of per 4 KiB). A hint: does
// nothing below kLargeBufferBytes or where the kernel declines. Call it
// before the memory is first written. Any thread.
void advise_huge_pages(void* data, std::size_t size);

// Resizes `bytes` to `size` (new bytes zero), giving a grown buffer the
// advice above before anything is written into it. Any thread.
void resize_large(std::vector<std::uint8_t>& bytes, std::size_t size);

// A copy of `size` bytes at `data` in a buffer advised as above.
std::vector<std::uint8_t> copy_large(const std::uint8_t* data, std::size_t size);

// Process-wide allocator choices; call once at start, before other threads
// allocate. False when the allocator refused.
//
// For a process that holds page images (the window): large blocks are
// mapped on their own and go back to the system as soon as they are freed,
// so the resident memory follows the images actually kept (the render
// cache) instead of the most ever held.
bool return_large_blocks_when_freed();
// For a process that produces one page image after another (the worker):
// freed large blocks stay with the process for the next reply, so a reply
// writes into memory that is already mapped. The worker's memory budget
// still bounds what it keeps.
bool keep_large_blocks_for_reuse();

// How far a heap grows when it runs out of room: by the block asked for plus
// `bytes`. The heap keeps as much free room at its top when blocks go back,
// so resident memory may stay up to `bytes` above what is in use, in each
// thread's heap. False when the allocator refused. Any thread.
bool grow_heaps_in_steps_of(std::size_t bytes);
// While the window starts, its threads make tens of MiB of small blocks (the
// QML engine's loader thread most of all). Grown by the block, a heap asks
// the system for room every few KiB: some thousand system calls in the
// start. In steps of this size it asks a few times.
inline constexpr std::size_t kStartHeapStep = std::size_t{8} << 20;
// The allocator's own step (glibc's M_TOP_PAD default), for the rest of the
// run.
inline constexpr std::size_t kDefaultHeapStep = std::size_t{128} << 10;

// Gives the free room of every thread's heap back to the system. A large
// search frees its blocks when it ends, but the allocator keeps the pages
// they held (each thread that allocated has a heap of its own), so the
// resident memory would stay at the most the largest search ever needed.
// Costs a walk of the free lists: call it when the process is idle, not
// after every free. Any thread.
void give_back_free_heap_memory();

}  // namespace marl_core::mem
