// The choice of form, made on every call from the span's length and, for
// the tiers above the baseline, from the C library's record of the CPU's
// features, which it filled in before the program started: nothing is
// remembered from one call to the next. The core and the exports include
// this; no one else needs it.
#ifndef MORVEL_SRC_CHOICE_H
#define MORVEL_SRC_CHOICE_H

#include "tiers.h"

#if defined(MORVEL_TIER_AVX2) && defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(MORVEL_TIER_AVX2)
// glibc's header spells its result type _Bool, which clang does not take in C++.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

namespace morvel {

// Each tier's table, defined by its unit (kernels/forms.h).
#if defined(MORVEL_TIER_AVX512)
namespace avx512 { extern const tier_forms forms; }
#endif
#if defined(MORVEL_TIER_AVX2)
namespace avx2 { extern const tier_forms forms; }
#endif
#if defined(MORVEL_TIER_SSE2)
namespace sse2 { extern const tier_forms forms; }
#endif
#if defined(MORVEL_TIER_NEON)
namespace neon { extern const tier_forms forms; }
#endif

namespace {

MORVEL_WHOLE_TEXT_FORM

// Each tier requires the tiers below it, so that masking a feature of one
// (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2) masks every tier above it too.
#if defined(MORVEL_TIER_AVX2) && defined(_WIN32)
// Read from a page the kernel keeps. Windows has no flag for BMI, so there the
// AVX2 unit is compiled without it.
inline bool avx2_active() { return IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != 0; }
#elif defined(MORVEL_TIER_AVX2)
inline bool avx2_active() { return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2); }
#endif
#if defined(MORVEL_TIER_AVX512)
inline bool avx512_active() {
    return avx2_active() && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
           CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI);
}
#endif

#define MORVEL_PLAIN_FORM(name, kind) name##_plain,
#define MORVEL_PLAIN_TEXT(name, kind) whole_text<name##_plain>,
#define MORVEL_FROM_ZERO(name, kind) 0,
constexpr tier_forms plain_forms = {
    {MORVEL_STYLES(MORVEL_PLAIN_FORM)}, {MORVEL_STYLES(MORVEL_PLAIN_TEXT)}, {MORVEL_STYLES(MORVEL_FROM_ZERO)}, 0};
#undef MORVEL_PLAIN_FORM
#undef MORVEL_PLAIN_TEXT
#undef MORVEL_FROM_ZERO

// The tiers of this build, the fastest first; a tier without a test of the
// CPU is always there.
struct tier {
    const char* name;
    const tier_forms* forms;
    bool (*active)();
};

constexpr tier tiers[] = {
#if defined(MORVEL_TIER_AVX512)
    {"avx512", &avx512::forms, avx512_active},
#endif
#if defined(MORVEL_TIER_AVX2)
    {"avx2", &avx2::forms, avx2_active},
#endif
#if defined(MORVEL_TIER_SSE2)
    {"sse2", &sse2::forms, nullptr},
#endif
#if defined(MORVEL_TIER_NEON)
    {"neon", &neon::forms, nullptr},
#endif
    {"plain", &plain_forms, nullptr},
};

constexpr size_t tier_count = sizeof tiers / sizeof tiers[0];

// The forms of style k for n bytes: those of the first tier whose length
// and CPU test it passes. The walk is unrolled, so that each test is a
// direct call.
template <size_t t>
inline const tier_forms& forms_for(unsigned k, size_t n) {
    if constexpr (t + 1 == tier_count) {
        return *tiers[t].forms;  // the plain forms take every length
    } else {
        constexpr tier here = tiers[t];
        if (n >= here.forms->from[k] && (here.active == nullptr || here.active())) return *here.forms;
        return forms_for<t + 1>(k, n);
    }
}


// One whole text from its start, as the exports convert it.
template <style s>
inline void convert_text(const byte* in, byte* out, size_t n) noexcept {
    constexpr auto k = static_cast<unsigned>(s);
    forms_for<0>(k, n).text[k](in, out, n);
}

}  // namespace
}  // namespace morvel

#endif
