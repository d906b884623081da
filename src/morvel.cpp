// morvel: seven letter-case styles over NUL-terminated byte strings.
//
// Every converting export runs one frame: reject null, measure, allocate n + 1
// bytes, write the converted copy, end it with NUL. The style writes the
// converted copy straight from the input into the result (plain.h states
// each rule as a byte loop; kernels.h gives the vector form of each).
//
// Which form converts is chosen on every call, from the text's length and,
// for the AVX2 tier, from the C library's record of the CPU's features, which
// it filled in before the program started. The library keeps no state of its
// own: nothing is remembered from one call to the next, and nothing of the
// library's runs when it is loaded.

#include "morvel.h"

#include <cstdlib>
#include <cstring>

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

// The AVX2 tier repays asking for it from these lengths on: the styles that
// look at their neighbours gain from 64 bytes, the per-byte ones, whose SSE2
// form is nearly as fast, only from 256.
constexpr size_t avx2_from_per_byte = 256;
constexpr size_t avx2_from_contextual = 64;

#if defined(MORVEL_TIER_AVX2)
inline bool avx2_active() { return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2); }
#endif

// One style: its plain form and its form in each tier of the build.
template <style_fn plain, style_fn sse2_form, style_fn avx2_form, style_fn neon_form, size_t avx2_from>
void styled(const byte* in, byte* out, size_t n) {
#if defined(MORVEL_TIER_SSE2)
    if (n < sse2::width) return plain(in, out, n);
#if defined(MORVEL_TIER_AVX2)
    if (n >= avx2_from && avx2_active()) return avx2_form(in, out, n);
#endif
    sse2_form(in, out, n);
#elif defined(MORVEL_TIER_NEON)
    if (n < neon::width) return plain(in, out, n);
    neon_form(in, out, n);
#else
    plain(in, out, n);
#endif
}

// A tier that is not built stands in with the plain form; it is never taken.
#if defined(MORVEL_TIER_SSE2)
#define MORVEL_SSE2_FORM(style) sse2::style
#else
#define MORVEL_SSE2_FORM(style) style##_plain
#endif
#if defined(MORVEL_TIER_AVX2)
#define MORVEL_AVX2_FORM(style) avx2::style
#else
#define MORVEL_AVX2_FORM(style) style##_plain
#endif
#if defined(MORVEL_TIER_NEON)
#define MORVEL_NEON_FORM(style) neon::style
#else
#define MORVEL_NEON_FORM(style) style##_plain
#endif
#define MORVEL_STYLE(style, from) \
    styled<style##_plain, MORVEL_SSE2_FORM(style), MORVEL_AVX2_FORM(style), MORVEL_NEON_FORM(style), from>

// The conversion frame shared by the seven converting exports.
template <style_fn style>
char* convert(const char* text) noexcept {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    auto* out = static_cast<byte*>(std::malloc(n + 1));
    if (out == nullptr) return nullptr;
    style(reinterpret_cast<const byte*>(text), out, n);
    out[n] = '\0';
    return reinterpret_cast<char*>(out);
}

constexpr char version_text[] = MORVEL_VERSION;

}  // namespace
}  // namespace morvel

// The exports name their styles through the macros above.
using namespace morvel;

extern "C" {

MORVEL_API const char* morvel_version(void) { return morvel::version_text; }
MORVEL_API char* morvel_lower(const char* text) { return convert<MORVEL_STYLE(lower, avx2_from_per_byte)>(text); }
MORVEL_API char* morvel_upper(const char* text) { return convert<MORVEL_STYLE(upper, avx2_from_per_byte)>(text); }
MORVEL_API char* morvel_inverse(const char* text) { return convert<MORVEL_STYLE(inverse, avx2_from_per_byte)>(text); }
MORVEL_API char* morvel_alternating(const char* text) { return convert<MORVEL_STYLE(alternating, avx2_from_per_byte)>(text); }
MORVEL_API char* morvel_sentence(const char* text) { return convert<MORVEL_STYLE(sentence, avx2_from_contextual)>(text); }
MORVEL_API char* morvel_capitalized(const char* text) { return convert<MORVEL_STYLE(capitalized, avx2_from_contextual)>(text); }
MORVEL_API char* morvel_title(const char* text) { return convert<MORVEL_STYLE(title, avx2_from_contextual)>(text); }
MORVEL_API void morvel_free(char* result) { std::free(result); }

}  // extern "C"
