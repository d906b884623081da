// The CPU tiers the library is built with. Each tier is one row of
// cmake/tiers.cmake (its name, flags, the CPU features it needs, the feature
// whose mask switches it off), one unit src/<name>.cpp (its trait, compiled
// with its own flags, in its own namespace) and one read-only table of its
// forms, and the core walks the tiers from the fastest down on every call:
//
//   avx512  x86-64 with AVX-512 F, BW, VL and VBMI and BMI2: 64-byte vectors
//           and mask registers
//   avx2    x86-64 with AVX2, BMI1 and BMI2: 32-byte vectors and a byte
//           shuffle
//   sse2    the x86-64 baseline: 16-byte vectors, no byte shuffle
//   neon    AArch64: 16-byte vectors and table look-ups
//   wasm    WebAssembly with SIMD128: 16-byte vectors and a byte swizzle,
//           in the WebAssembly module alone
//
// Which of them a build has, the build decides once from what the compiler
// targets, and writes their list into tier_list.h (MORVEL_TIER_LIST): the
// tiers above SSE2 only where the system tells at run time whether the CPU
// has them (glibc 2.33 and later; on Windows, AVX2 alone, with MinGW-w64's
// GCC). A build without vector forms (MORVEL_SIMD=OFF) has no tier and
// converts with the plain forms alone.
#ifndef MORVEL_SRC_TIERS_H
#define MORVEL_SRC_TIERS_H

#include "plain.h"
#include "styles.h"

// The namespace of a tier's unit, under morvel: the tier's name, or
// emulated::<name> in the tests' second build of the unit against SIMD
// Everywhere (x86.h), so that the two builds never meet.
#if defined(MORVEL_EMULATED)
#define MORVEL_TIER_NAMESPACE(name) emulated::name
#else
#define MORVEL_TIER_NAMESPACE(name) name
#endif

namespace morvel {

// A tier's forms of the seven styles: over any span, and over a whole text
// from its start (the same form with the state of a text's start built in,
// which the exports take); for each style the shortest span its form takes
// (a block, the tier's vector width, unless the form loads a span's last
// bytes by their lanes alone) and the shortest text from which the tier is
// taken for it (never less than the shortest span); and the tier's width.
using text_fn = void (*)(const byte* in, byte* out, size_t n);

// A length that no span reaches.
constexpr size_t no_length = ~size_t{0};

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
    span_fn span[style_count];
    text_fn text[style_count];
    size_t shortest[style_count];
    size_t from[style_count];
    // From this length of span on, the form of a style that carries state
    // from text to text finds the NULs in it itself, with no scan first.
    size_t finds_nuls_from[style_count];
    size_t width;
};

}  // namespace morvel

#endif
