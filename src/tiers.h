// The CPU tiers the library is built with. Each tier is one unit (its trait,
// its flags, its own namespace) and one read-only table of its forms, and the
// core walks the tiers from the fastest down on every call:
//
//   avx512  x86-64 with AVX-512 F, BW, VL and VBMI and BMI2: 64-byte vectors
//           and mask registers; built only with MORVEL_AVX512
//   avx2    x86-64 with AVX2, BMI1 and BMI2: 32-byte vectors and a byte
//           shuffle
//   sse2    the x86-64 baseline: 16-byte vectors, no byte shuffle
//   neon    AArch64: 16-byte vectors and table look-ups
//
// The tiers above SSE2 are built only where the system tells at run time
// whether the CPU has them (glibc 2.33 and later; on Windows, AVX2 alone, with
// MinGW-w64's GCC), and taken only when it does. A build with MORVEL_NO_SIMD
// has no tier and converts with the plain forms alone.
#ifndef MORVEL_SRC_TIERS_H
#define MORVEL_SRC_TIERS_H

#include <cstdlib>  // the C library's version macros

#include "plain.h"
#include "styles.h"

#if !defined(MORVEL_NO_SIMD) && (defined(__x86_64__) || defined(_M_X64))
#define MORVEL_TIER_SSE2 1
#if defined(__GLIBC__) && defined(__GLIBC_PREREQ) && (defined(__GNUC__) || defined(__clang__))
#if __GLIBC_PREREQ(2, 33)
#define MORVEL_TIER_AVX2 1
#if defined(MORVEL_AVX512)
#define MORVEL_TIER_AVX512 1
#endif
#endif
#elif defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
// Windows names AVX2 among its processor features but not the AVX-512 subsets
// beyond F; the unit is assembled so that no vector move needs an aligned
// stack (CMakeLists.txt).
#define MORVEL_TIER_AVX2 1
#endif
#elif !defined(MORVEL_NO_SIMD) && (defined(__aarch64__) || defined(_M_ARM64)) && \
    (!defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define MORVEL_TIER_NEON 1
#endif

namespace morvel {

// A tier's forms of the seven styles: over any span, and over a whole text
// from its start (the same form with the state of a text's start built in,
// which the exports take); the shortest span they take (the tier's vector
// width), and for each style the shortest text from which the tier is taken
// for it (never less than the width).
using text_fn = void (*)(const byte* in, byte* out, size_t n);

// The form of a whole text from the form of a span: a text that holds no
// NUL, as the exports and the bindings have it. Each tier instantiates it in
// its own namespace, so that its code is the tier's alone.
#define MORVEL_WHOLE_TEXT_FORM                                   \
    template <span_fn form>                                      \
    void whole_text(const byte* in, byte* out, size_t n) {       \
        carry state{};                                           \
        form(in, out, n, state, mode::nul_free, true);           \
    }

struct tier_forms {
    span_fn form[style_count];
    text_fn text[style_count];
    size_t from[style_count];
    size_t width;
};

}  // namespace morvel

#endif
