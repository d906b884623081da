// The vector form of each style, written once over the vector trait `simd`
// of the tier that includes this file, a file per concern:
//
//   common.h       the lanes' letter tests and the byte sets as compares
//   blocks.h       the block driver: blocks of a span, chunks of 64 bytes
//   per_byte.h     lower, upper, inverse and alternating
//   sentence.h     sentence
//   capitalized.h  capitalized
//   title.h        title: what both forms share, and then one of
//   title_lanes.h    the form for tiers with 16-entry table look-ups
//   title_chunks.h   the form for tiers without them
//   forms.h        the tier's table of its forms
//
// A tier unit defines its trait `simd` in namespace morvel::<tier>, sets
// MORVEL_TIER to that name, MORVEL_TIER_SHUFFLE to 1 when its trait has
// table look-ups, and may set MORVEL_TIER_FROM_PER_BYTE and
// MORVEL_TIER_FROM_WORDS to the shortest texts it takes (forms.h), and then
// includes this file. The trait has, with vec its
// vector of `width` bytes (16, 32 or 64) and a "mask" a vec of 0xFF and 0
// lanes:
//
//   load(p), store(p, v)        unaligned
//   splat(c), bit_and, bit_or, bit_xor
//   eq(a, b)                    the mask of equal lanes
//   in_range(v, first, count)   the mask of lanes in [first, first + count),
//                               count <= 128
//   bits(mask)                  uint64_t, bit k for lane k
//   from_bits(m)                the mask of the lanes whose bit of m is set
//   shift_in(v, c)              the lanes moved up by one, c entering lane 0
//   odd_lanes()                 0x20 in the lanes at odd positions
//
// and, with table look-ups:
//
//   negative(v)                 the mask of lanes with bit 7 set
//   shift_down(v, c)            the lanes moved down by one, c entering the top
//   table(entries)              16 entries for look_up
//   nibble_index(v), look_up(t, index)
//                               each lane's entry by its low four bits, 0 when
//                               bit 7 of its index is set
//
// Everything here has internal linkage, so no function compiled for one tier
// can stand in for another's.
#if !defined(MORVEL_TIER) || !defined(MORVEL_TIER_SHUFFLE)
#error "a tier unit defines MORVEL_TIER and MORVEL_TIER_SHUFFLE before it includes kernels/all.h"
#endif

#include <type_traits>

namespace morvel::MORVEL_TIER {
namespace {

#include "common.h"
#include "blocks.h"
#include "per_byte.h"
#include "sentence.h"
#include "capitalized.h"
#include "title.h"
#if MORVEL_TIER_SHUFFLE
#include "title_lanes.h"
#else
#include "title_chunks.h"
#endif

}  // namespace

#include "forms.h"

}  // namespace morvel::MORVEL_TIER
