#include "query/chunk_dot.h"

#include <immintrin.h>

namespace marl_core::query {

namespace {

void chunk_dots_portable(const std::int8_t* query, const std::int8_t* vectors, std::size_t count,
                         std::int32_t* out) {
  for (std::size_t c = 0; c < count; ++c) {
    const std::int8_t* v = vectors + c * kChunkDims;
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < kChunkDims; ++i) {
      sum += static_cast<std::int16_t>(query[i]) * static_cast<std::int16_t>(v[i]);
    }
    out[c] = sum;
  }
}

// Both vector kernels widen bytes to 16 bits and multiply-add pairs into
// 32-bit lanes (vpmaddwd). The faster unsigned-by-signed byte multiply
// (vpmaddubsw) is not used: it saturates, and making its operand unsigned
// by moving signs breaks for -128. The query is widened once per call, so a
// chunk costs one widening load and one multiply-add per register.

__attribute__((target("avx2"))) void chunk_dots_avx2(const std::int8_t* query,
                                                     const std::int8_t* vectors, std::size_t count,
                                                     std::int32_t* out) {
  constexpr std::size_t kSteps = kChunkDims / 16;
  __m256i q[kSteps];
  for (std::size_t j = 0; j < kSteps; ++j) {
    q[j] = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(query + 16 * j)));
  }
  for (std::size_t c = 0; c < count; ++c) {
    const std::int8_t* v = vectors + c * kChunkDims;
    __m256i acc0 = _mm256_setzero_si256();
    __m256i acc1 = _mm256_setzero_si256();
    for (std::size_t j = 0; j < kSteps; j += 2) {
      const __m256i v0 =
          _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * j)));
      const __m256i v1 =
          _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * j + 16)));
      acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(q[j], v0));
      acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(q[j + 1], v1));
    }
    const __m256i acc = _mm256_add_epi32(acc0, acc1);
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    out[c] = _mm_cvtsi128_si32(s);
  }
}

// Twelve 512-bit registers hold the whole widened query.
__attribute__((target("avx512f,avx512bw"))) void chunk_dots_avx512(const std::int8_t* query,
                                                                   const std::int8_t* vectors,
                                                                   std::size_t count,
                                                                   std::int32_t* out) {
  constexpr std::size_t kSteps = kChunkDims / 32;
  __m512i q[kSteps];
  for (std::size_t j = 0; j < kSteps; ++j) {
    q[j] =
        _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(query + 32 * j)));
  }
  for (std::size_t c = 0; c < count; ++c) {
    const std::int8_t* v = vectors + c * kChunkDims;
    __m512i acc0 = _mm512_setzero_si512();
    __m512i acc1 = _mm512_setzero_si512();
    for (std::size_t j = 0; j < kSteps; j += 2) {
      const __m512i v0 =
          _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32 * j)));
      const __m512i v1 = _mm512_cvtepi8_epi16(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 32 * j + 32)));
      acc0 = _mm512_add_epi32(acc0, _mm512_madd_epi16(q[j], v0));
      acc1 = _mm512_add_epi32(acc1, _mm512_madd_epi16(q[j + 1], v1));
    }
    const __m512i acc = _mm512_add_epi32(acc0, acc1);
    // The halves taken with an explicit (ignored) source: GCC 12's own
    // reduction helper warns about its undefined one.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_add_epi32(_mm512_mask_extracti64x4_epi64(zero, 0xFF, acc, 0),
                                          _mm512_mask_extracti64x4_epi64(zero, 0xFF, acc, 1));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    out[c] = _mm_cvtsi128_si32(s);
  }
}

DotKernel pick_fastest() {
  if (dot_kernel_supported(DotKernel::Avx512)) return DotKernel::Avx512;
  if (dot_kernel_supported(DotKernel::Avx2)) return DotKernel::Avx2;
  return DotKernel::Portable;
}

// Zero-initialised to Portable before start-up code runs, so a call from
// another file's static initialiser is still right, only slower.
const DotKernel kFastest = pick_fastest();

}  // namespace

bool dot_kernel_supported(DotKernel kernel) {
  // __builtin_cpu_supports also checks that the system saves the wider
  // registers (XCR0), not only the processor's feature bits.
  switch (kernel) {
    case DotKernel::Portable:
      return true;
    case DotKernel::Avx2:
      return __builtin_cpu_supports("avx2");
    case DotKernel::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
}

DotKernel fastest_dot_kernel() { return kFastest; }

void chunk_dots(DotKernel kernel, const std::int8_t* query, const std::int8_t* vectors,
                std::size_t count, std::int32_t* out) {
  switch (kernel) {
    case DotKernel::Avx512:
      chunk_dots_avx512(query, vectors, count, out);
      return;
    case DotKernel::Avx2:
      chunk_dots_avx2(query, vectors, count, out);
      return;
    case DotKernel::Portable:
      break;
  }
  chunk_dots_portable(query, vectors, count, out);
}

std::int32_t chunk_dot(const std::int8_t* a, const std::int8_t* b) {
  std::int32_t out = 0;
  chunk_dots(kFastest, a, b, 1, &out);
  return out;
}

}  // namespace marl_core::query
