// The tier units built a second time against SIMD Everywhere
// (cmake/tiers.cmake: morvel_emulated), in namespace morvel::emulated: the
// x86 tiers' forms on any CPU, for the tests and the fuzz target, which hold
// them to the plain forms as they hold the tiers the CPU has.
#ifndef MORVEL_TESTS_EMULATED_H
#define MORVEL_TESTS_EMULATED_H

#include <vector>

#include "tier_list.h"
#include "tiers.h"

namespace morvel::emulated {

#define MORVEL_EMULATED_TABLE(name) \
    namespace name {                \
    extern const tier_forms forms;  \
    }
MORVEL_EMULATED_TIER_LIST(MORVEL_EMULATED_TABLE)
#undef MORVEL_EMULATED_TABLE

struct emulated_tier {
    const char* name;  // "avx512 (emulated)"
    const tier_forms* forms;
};

// Every emulated tier of the build, the fastest first; none where the build
// found no SIMD Everywhere.
inline std::vector<emulated_tier> tiers() {
    return {
#define MORVEL_EMULATED_ROW(name) {#name " (emulated)", &name::forms},
        MORVEL_EMULATED_TIER_LIST(MORVEL_EMULATED_ROW)
#undef MORVEL_EMULATED_ROW
    };
}

}  // namespace morvel::emulated

#endif
