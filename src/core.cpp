// The conversion core: which form converts a span, chosen on every call from
// the span's length and, for the tiers above the baseline, from the C
// library's record of the CPU's features, which it filled in before the
// program started. Nothing is remembered from one call to the next, and
// nothing here runs when the library is loaded.

#include "core.h"

#include "tiers.h"

#if defined(MORVEL_TIER_AVX2)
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
namespace {

// Each tier requires the tiers below it, so that masking a feature of one
// (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2) masks every tier above it too.
#if defined(MORVEL_TIER_AVX2)
bool avx2_active() { return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2); }
#endif
#if defined(MORVEL_TIER_AVX512)
bool avx512_active() {
    return avx2_active() && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
           CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI);
}
#endif

#define MORVEL_PLAIN_FORM(name) name##_plain,
#define MORVEL_FROM_ZERO(name) 0,
constexpr tier_forms plain_forms = {{MORVEL_STYLES(MORVEL_PLAIN_FORM)}, {MORVEL_STYLES(MORVEL_FROM_ZERO)}, 0};
#undef MORVEL_PLAIN_FORM
#undef MORVEL_FROM_ZERO

// The tiers of this build, the fastest first; a tier without a test of the
// CPU is always there.
struct tier {
    const tier_forms* forms;
    bool (*active)();
};

constexpr tier tiers[] = {
#if defined(MORVEL_TIER_AVX512)
    {&avx512::forms, avx512_active},
#endif
#if defined(MORVEL_TIER_AVX2)
    {&avx2::forms, avx2_active},
#endif
#if defined(MORVEL_TIER_SSE2)
    {&sse2::forms, nullptr},
#endif
#if defined(MORVEL_TIER_NEON)
    {&neon::forms, nullptr},
#endif
    {&plain_forms, nullptr},
};

}  // namespace

size_t convert_span(style s, const byte* in, byte* out, size_t n, carry& state, mode m, bool last) noexcept {
    const auto k = static_cast<unsigned>(s);
    for (const tier& t : tiers)
        if (n >= t.forms->from[k] && (t.active == nullptr || t.active()))
            return t.forms->form[k](in, out, n, state, m, last);
    return 0;  // not reached: the plain forms take every length
}

}  // namespace morvel
