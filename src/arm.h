// The Arm intrinsics for the NEON unit: the compiler's own, or, in the tests'
// second build of the unit (MORVEL_EMULATED, cmake/tiers.cmake), SIMD
// Everywhere's portable forms of the same names, which run on any CPU the
// compiler builds for (x86.h does the same for the x86 units).
#ifndef MORVEL_SRC_ARM_H
#define MORVEL_SRC_ARM_H

#if defined(MORVEL_EMULATED)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#else
#include <arm_neon.h>
#endif

#endif
