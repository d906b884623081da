// The AVX-512 tier: 64-byte vectors and mask registers. This unit alone is
// compiled with the AVX-512 flags; the core takes it only when the C library
// reports that the CPU has every feature it is compiled for.
#include "tiers.h"

#if defined(MORVEL_TIER_AVX512)
#error "the AVX-512 tier is not written yet"
#endif
