// The tier units built a second time against SIMD Everywhere
// (cmake/tiers.cmake: morvel_emulated), in namespace morvel::emulated: the
// x86 tiers' forms on any CPU, for the tests and the fuzz target, which hold
// them to the plain forms as they hold the tiers the CPU has.
#ifndef MORVEL_TESTS_EMULATED_H
#define MORVEL_TESTS_EMULATED_H

#include <string>
#include <vector>

#include "choice.h"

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
inline std::vector<emulated_tier> all_tiers() {
    return {
#define MORVEL_EMULATED_ROW(name) {#name " (emulated)", &name::forms},
        MORVEL_EMULATED_TIER_LIST(MORVEL_EMULATED_ROW)
#undef MORVEL_EMULATED_ROW
    };
}

// The emulated tiers that stand in for a tier this process does not take:
// one the build lacks, the CPU lacks or glibc masks. Where the real tier
// runs, it is tested itself.
inline std::vector<emulated_tier> tiers() {
    std::vector<emulated_tier> standing_in;
    for (const emulated_tier& e : all_tiers()) {
        bool taken = false;
        for (const morvel::tier& t : morvel::tiers)
            if (std::string(t.name) + " (emulated)" == e.name) taken = t.active == nullptr || t.active();
        if (!taken) standing_in.push_back(e);
    }
    return standing_in;
}

}  // namespace morvel::emulated

#endif
