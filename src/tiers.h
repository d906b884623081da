// The CPU tiers the library is built with, and the styles each one defines.
//
//   sse2  the x86-64 baseline: 16-byte vectors, no byte shuffle
//   avx2  x86-64 with AVX2, BMI1 and BMI2: 32-byte vectors and a byte shuffle;
//         built only where the C library tells at run time whether the CPU
//         has them (glibc 2.33 and later), and taken only when it does
//   neon  AArch64: 16-byte vectors and table look-ups
//
// A build with MORVEL_NO_SIMD has none of them and converts with the plain
// forms alone. Each tier's styles need n >= its vector width.
#ifndef MORVEL_SRC_TIERS_H
#define MORVEL_SRC_TIERS_H

#include <cstdlib>  // the C library's version macros

#include "plain.h"

#if !defined(MORVEL_NO_SIMD) && (defined(__x86_64__) || defined(_M_X64))
#define MORVEL_TIER_SSE2 1
#if defined(__GLIBC__) && defined(__GLIBC_PREREQ) && (defined(__GNUC__) || defined(__clang__))
#if __GLIBC_PREREQ(2, 33)
#define MORVEL_TIER_AVX2 1
#endif
#endif
#elif !defined(MORVEL_NO_SIMD) && (defined(__aarch64__) || defined(_M_ARM64)) && \
    (!defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define MORVEL_TIER_NEON 1
#endif

#define MORVEL_TIER_STYLES(tier)                                  \
    namespace morvel::tier {                                      \
    constexpr size_t width = tier##_width;                        \
    void lower(const byte* in, byte* out, size_t n);              \
    void upper(const byte* in, byte* out, size_t n);              \
    void inverse(const byte* in, byte* out, size_t n);            \
    void alternating(const byte* in, byte* out, size_t n);        \
    void sentence(const byte* in, byte* out, size_t n);           \
    void capitalized(const byte* in, byte* out, size_t n);        \
    void title(const byte* in, byte* out, size_t n);              \
    }

namespace morvel {
constexpr size_t sse2_width = 16;
constexpr size_t avx2_width = 32;
constexpr size_t neon_width = 16;
}  // namespace morvel

#if defined(MORVEL_TIER_SSE2)
MORVEL_TIER_STYLES(sse2)
#endif
#if defined(MORVEL_TIER_AVX2)
MORVEL_TIER_STYLES(avx2)
#endif
#if defined(MORVEL_TIER_NEON)
MORVEL_TIER_STYLES(neon)
#endif

#endif
