#pragma once

// Dot products of quantised chunk vectors: kChunkDims signed bytes each,
// multiplied byte by byte and summed into a signed 32-bit integer. Every
// kernel gives the exact sum for all byte values, -128 included (the largest
// magnitude, 384 * 128 * 128, fits 32 bits easily).
//
// The kernels are pure functions of their arguments and may run on any
// number of threads at once.

#include <cstddef>
#include <cstdint>

namespace marl_core::query {

inline constexpr std::size_t kChunkDims = 384;

// The instruction sets a kernel is written for. Portable runs everywhere;
// the others only where the processor (and the system) supports them.
enum class DotKernel { Portable, Avx2, Avx512 };

bool dot_kernel_supported(DotKernel kernel);

// The fastest kernel this processor runs, chosen once at start-up.
DotKernel fastest_dot_kernel();

// out[i] = the dot product of `query` with the vector at vectors + i *
// kChunkDims, for i below `count`. `kernel` must be supported.
void chunk_dots(DotKernel kernel, const std::int8_t* query, const std::int8_t* vectors,
                std::size_t count, std::int32_t* out);

// The dot product of two kChunkDims-byte vectors, with the fastest kernel.
std::int32_t chunk_dot(const std::int8_t* a, const std::int8_t* b);

}  // namespace marl_core::query
