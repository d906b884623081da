// In-place editing where the tool does not offer it (Windows): refused with
// a message and exit status 1.

#include "in_place.h"
#include "platform.h"

namespace tool {

int edit_files(const char* const*, std::size_t, conversion&) {
    say("--in-place is not supported on Windows");
    return 1;
}

}  // namespace tool
