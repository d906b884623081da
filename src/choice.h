// The choice of form, made on every call from the span's length and, for
// the tiers above the baseline, from a record of the CPU's features filled in
// before the program started (glibc's, Windows', else the compiler runtime's):
// nothing is remembered from one call to the next. The core and the exports include
// this, and beside them only the tests that walk the tiers themselves
// (core_test.cpp, tiers.cpp, emulated.h).
#ifndef MORVEL_SRC_CHOICE_H
#define MORVEL_SRC_CHOICE_H

#include "tier_list.h"
#include "tiers.h"

#if defined(MORVEL_CPU_FEATURES_WINDOWS)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#if defined(MORVEL_CPU_FEATURES_GLIBC)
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
#define MORVEL_TIER_TABLE(name, heading, flags, features, mask, active) \
    namespace name {                                                    \
    extern const tier_forms forms;                                      \
    }
MORVEL_TIER_LIST(MORVEL_TIER_TABLE)
#undef MORVEL_TIER_TABLE

namespace {

MORVEL_WHOLE_TEXT_FORM

#define MORVEL_PLAIN_FORM(name, kind) name##_plain,
#define MORVEL_PLAIN_TEXT(name, kind) whole_text<name##_plain>,
#define MORVEL_FROM_ZERO(name, kind) 0,
#define MORVEL_NO_LENGTH(name, kind) no_length,
constexpr tier_forms plain_forms = {{MORVEL_STYLES(MORVEL_PLAIN_FORM)}, {MORVEL_STYLES(MORVEL_PLAIN_TEXT)},
                                     {MORVEL_STYLES(MORVEL_FROM_ZERO)}, {MORVEL_STYLES(MORVEL_FROM_ZERO)},
                                     {MORVEL_STYLES(MORVEL_NO_LENGTH)}, 0};
#undef MORVEL_PLAIN_FORM
#undef MORVEL_PLAIN_TEXT
#undef MORVEL_FROM_ZERO
#undef MORVEL_NO_LENGTH

// The tiers of this build, the fastest first; a tier without a test of the
// CPU is always there.
struct tier {
    const char* name;
    const tier_forms* forms;
    bool (*active)();
};

// The test of the CPU is glibc's record of its features (a read of memory
// that glibc filled in before the program started), on Windows a page the
// kernel keeps, or elsewhere the record that the compiler's runtime (libgcc,
// compiler-rt) fills in from cpuid before the program starts and that
// __builtin_cpu_supports reads; a tier that every CPU of its target has has
// none.
#define MORVEL_TIER_ROW(name, heading, flags, features, mask, active) {#name, &name::forms, active},
constexpr tier tiers[] = {
    MORVEL_TIER_LIST(MORVEL_TIER_ROW){"plain", &plain_forms, nullptr},
};
#undef MORVEL_TIER_ROW

constexpr size_t tier_count = sizeof tiers / sizeof tiers[0];

// The forms of style k for n bytes: those of the first tier whose length
// and CPU test it passes. The walk is unrolled, so that each test is a
// direct call, and the rest of the walk after a failed CPU test is a copy of
// its own (`tested`): there the next tier's test follows the first on every
// path, so the compiler reads glibc's record once for both (its look-up of a
// leaf is a pure function) where the walk would otherwise call it for each.
template <size_t t, bool tested = false>
inline const tier_forms& forms_for(unsigned k, size_t n) {
    if constexpr (t + 1 == tier_count) {
        return *tiers[t].forms;  // the plain forms take every length
    } else {
        constexpr tier here = tiers[t];
        if (n >= here.forms->from[k]) {
            if constexpr (here.active == nullptr) {
                return *here.forms;
            } else {
                if (here.active()) return *here.forms;
                return forms_for<t + 1, true>(k, n);
            }
        }
        return forms_for<t + 1, tested>(k, n);
    }
}


// One whole text of style k from its start: the exports' (a style known
// when compiled) and the core's convert_text (a style known when called).
inline void convert_whole(unsigned k, const byte* in, byte* out, size_t n) noexcept {
    forms_for<0>(k, n).text[k](in, out, n);
}

template <style s>
inline void convert_text(const byte* in, byte* out, size_t n) noexcept {
    convert_whole(static_cast<unsigned>(s), in, out, n);
}

}  // namespace
}  // namespace morvel

#endif
