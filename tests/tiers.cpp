// morvel_tiers: the CPU tiers of this build, fastest first, one line each,
// for the scripts (scripts/tiers.sh, scripts/bench-report.py), which read a
// tier's facts here rather than naming them again:
//
//   name <TAB> heading <TAB> taken <TAB> mask <TAB> flags <TAB> features
//
// taken is "yes" when this CPU takes the tier (the library's own test of the
// CPU, under whatever GLIBC_TUNABLES masks), "no" when not; an empty fact is
// "-". The facts are the rows of cmake/tiers.cmake that the build took.

#include <cstdio>

#include "choice.h"

namespace {

const char* shown(const char* fact) { return fact[0] != '\0' ? fact : "-"; }

// A build without vector forms has no tier, and prints nothing.
[[maybe_unused]] void print(const morvel::tier& t, const char* heading, const char* flags, const char* features, const char* mask) {
    const bool taken = t.active == nullptr || t.active();
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", t.name, heading, taken ? "yes" : "no", shown(mask), shown(flags),
                shown(features));
}

}  // namespace

int main() {
    [[maybe_unused]] std::size_t k = 0;
#define MORVEL_PRINT_TIER(name, heading, flags, features, mask, active) \
    print(morvel::tiers[k++], heading, flags, features, mask);
    MORVEL_TIER_LIST(MORVEL_PRINT_TIER)
#undef MORVEL_PRINT_TIER
    return 0;
}
