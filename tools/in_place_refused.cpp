// In-place editing where the tool does not offer it (Windows): refused with
// a message and exit status 1.

#include <cstdio>

#include "in_place.h"

namespace tool {

int edit_files(const char* const*, std::size_t, converter&, output&, input_buffer&) {
    std::fputs("morvel: --in-place is not supported on Windows\n", stderr);
    return 1;
}

}  // namespace tool
