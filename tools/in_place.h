// In-place editing (--in-place): each FILE converted into a new file beside
// it, which then replaces it. POSIX only (tools/in_place.cpp); on Windows
// tools/in_place_refused.cpp refuses it.
#ifndef MORVEL_TOOLS_IN_PLACE_H
#define MORVEL_TOOLS_IN_PLACE_H

#include <cstddef>

#include "stream.h"

namespace tool {

// Edit each FILE in turn; one that cannot be edited is named in a message and
// left as it was, and the others are still edited. Returns the exit status.
int edit_files(const char* const* files, std::size_t count, conversion& run);

}  // namespace tool

#endif
