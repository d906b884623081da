// The x86 intrinsics for the tier units: the compiler's own, or, in the
// tests' second build of a unit (MORVEL_EMULATED, cmake/tiers.cmake), SIMD
// Everywhere's portable forms of the same names, which run on any CPU the
// compiler builds for. A unit is written once against the names below and
// the intrinsics' own; only this header knows which build it is in.
#ifndef MORVEL_SRC_X86_H
#define MORVEL_SRC_X86_H

#if defined(MORVEL_EMULATED)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#else
#include <immintrin.h>
#endif

namespace morvel {

// A mask register of 64 lanes, which SIMD Everywhere names apart.
#if defined(MORVEL_EMULATED)
using mask64 = simde__mmask64;
#else
using mask64 = __mmask64;
#endif

// a + b + carry, and whether that carries out of 64 bits: one adc, but for
// SIMD Everywhere, which has no such form.
inline bool add_carry64(unsigned long long a, unsigned long long b, bool carry, unsigned long long& sum) {
#if defined(MORVEL_EMULATED)
    const unsigned long long partial = a + b;
    sum = partial + carry;
    return partial < a || sum < partial;
#else
    return _addcarry_u64(carry, a, b, &sum) != 0;
#endif
}

}  // namespace morvel

#endif
