// The vector form of each style, written once over the vector trait `simd`
// of the tier that includes this file, a file per style after the two that
// they all use:
//
//   common.h       the lanes' letter tests and the byte sets as compares
//   blocks.h       the block driver: blocks of a span, chunks of 64 bytes
//   per_byte.h     lower, upper and inverse
//   alternating.h  alternating
//   sentence.h     sentence
//   capitalized.h  capitalized
//   minor_words.h  the minor words as the look-ups of title find them, and
//                  the limits each kind of look-up sets on them
//   title.h        title: the entry, and after title_words.h (where a
//                  span stops, where its first word starts) one of
//   title_masks.h    the form for tiers with mask registers
//   title_bits.h     the form for tiers whose compares give their masks as
//                    bits in one instruction (SSE2, AVX2), and for spans of
//                    a chunk or more on tiers that load a chunk as four
//                    vectors (NEON)
//   title_codes.h    the loop of letter codes for a text with no NUL, which
//   title_lanes.h    the form in the lanes takes where the trait has its
//                    operations, for tiers whose masks cost several
//                    operations each to gather (NEON, WebAssembly)
//   forms.h        the tier's table of its forms
//
// Each style has its entry NAME_span (a span_fn, plain.h), and a function
// NAME_v converts one vector of lanes in that style.
//
// A tier unit sets MORVEL_TIER to MORVEL_TIER_NAMESPACE(<tier>) (tiers.h),
// defines its trait `simd` in namespace morvel::MORVEL_TIER, and then
// includes this file. What the tier has beyond the members every trait has
// is found from its trait's members (common.h: has_look_up,
// has_mask_registers, has_chunk_case_bits, has_spread_case_bits,
// has_four_lanes, has_add_carry, has_select, bits_take_several; sentence.h:
// sentence_ahead; title_codes.h: has_letter_codes), and each form that needs
// an optional member is a template over the trait, compiled only for a trait
// that has it. The trait has, with vec its vector of `width` bytes (16, 32 or
// 64) and a "mask" a vec of 0xFF and 0 lanes:
//
//   width                       constexpr size_t, the bytes of a vec
//   from_per_byte, from_by_words
//                               constexpr size_t, the shortest text for which
//                               the core takes the tier, for the styles of each
//                               kind (styles.h); a style whose form needs a
//                               longer span (NAME_shortest, a block unless the
//                               form loads its last bytes by their lanes) is
//                               taken from that
//   load(p), store(p, v)        unaligned
//   splat(c), bit_and, bit_or, bit_xor
//   eq(a, b)                    the mask of equal lanes
//   in_range(v, first, count)   the mask of lanes in [first, first + count),
//                               count <= 128; `first` a byte, or a vec of
//                               each lane's own
//   bits(mask)                  uint64_t, bit k for lane k
//   from_bits(m)                the mask of the lanes whose bit of m is set
//   shift_in(v, c)              the lanes moved up by one, c entering lane 0
//   odd_lanes()                 0x20 in the lanes at odd positions
//
// and, where the tier has a faster way than from_bits for each block, it may
// have
//
//   chunk_case_bits(m, bit)     the case bit in lane j of bit[k] when bit
//                               width * k + j of m is set, for the 64 / width
//                               blocks of a chunk
//   spread_case_bits(m, bit)    the same in the vector registers alone, which
//                               title takes without table look-ups, whose
//                               general registers are the busier
//   select(mask, a, b)          the lanes of a where the mask is set, of b
//                               elsewhere, in one instruction
//   add_carry(a, b, carry, sum) bool: sum = a + b + carry, and whether it
//                               carries out of 64 bits, in one instruction
//   sentence_ahead              constexpr bool, true: sentence makes each
//                               whole chunk's masks while the chunk before
//                               is stored
//
// and, with table look-ups (has_look_up, found by table and look_up):
//
//   negative(v)                 the mask of lanes with bit 7 set
//   shift_down(v, c)            the lanes moved down by one, c entering the top
//   table(entries)              16 entries for look_up
//   nibble_index(v), look_up(t, index)
//                               each lane's entry by its low four bits, 0 when
//                               bit 7 of its index is set
//
// and, where gathering a mask's bits takes several operations, so that title
// keeps to the lanes (title_lanes.h; bits_take_several):
//
//   bits_take_several           constexpr bool, true
//
// and, where such a tier loads a chunk of 64 bytes as four vectors in an order
// of its own whose masks pack into one 64-bit mask cheaply, so that
// sentence and title (title_bits.h) take their chunk masks from it
// (has_four_lanes, found by bits4):
//
//   load4(p, a, b, c, d), store4(p, a, b, c, d)
//                               the chunk as four vectors, in the tier's order
//   bits4(masks)                uint64_t, bit k for byte k of the chunk, from
//                               the four masks of its vectors
//   case_bits4(m, bit)          the case bit in the lane of byte k of bit[]
//                               where bit k of m is set
//   sub(a, b), table32(entries), look_up32(t, index)
//                               32 entries; each lane's by its index, 0 for
//                               an index of 32 or more (table32_type, the
//                               type of such a table)
//   join_nibbles(low, high)     each lane's low four bits of low, and above
//                               them those of high
//   look_up_or(fallback, t, index)
//                               look_up where the index is below 16, else the
//                               lane of fallback
//
// and, for title_codes.h's loop, which such a tier with these takes
// (has_letter_codes, found by look_up_below_16):
//
//   sub(a, b)                   each lane's byte difference
//   look_up_below_16(t, index)  each lane's entry by its index, 0 for an index
//                               of 16 or more
//   concat_down<k>(a, b)        lanes k to k + 15 of a and then b
//   nibble_up(v)                each lane's byte, below 16, moved to its high
//                               four bits
//   average(a, b)               each lane's (a + b + 1) / 2, unsigned
//
// A tier with mask registers and 64-entry byte permutes (a vector of 64
// lanes; has_mask_registers, found by eq_bits and load_first) has table
// look-ups too, and sentence, capitalized, alternating and title then keep
// their masks as uint64_t (bit k for lane k) from the compare to the store,
// and every style loads and stores a span's last bytes by their lanes, so
// that sentence, capitalized and title take spans of any length.
// Its trait has, besides:
//
//   eq_bits(a, b), eq_bits_in(lanes, a, b)
//                               the bits of the equal lanes (of `lanes` only)
//   below_bits(v, bound)        the bits of the lanes below bound, unsigned
//   common_bits(a, b)           the bits of the lanes where a & b is not 0
//   negative_bits(v)            the bits of the lanes with bit 7 set
//   sub(a, b)                   lane by lane, modulo 256
//   table64(entries), look_up64(t, index)
//                               64 entries; each lane's by the low six bits
//                               of its index
//   load_first(p, count), store_first(p, v, count)
//                               the first count <= 64 lanes alone; no byte
//                               past them is read or written
//   recase(v, folded, letters, raise)
//                               v with the lanes of `letters` lowered to those
//                               of `folded` (v with the case bit set), then
//                               those of `raise` raised
//   one_back(before, v), ahead<j>(v, next)
//                               the bytes one back from each lane (lane 0's
//                               the top lane of the block before), and j = 1
//                               or 2 ahead (past the top, the block after's)
//   least(a, b)                 each lane's unsigned minimum
//   in_register(bits)           bits kept in a general register
//
// Everything here has internal linkage, so no function compiled for one tier
// can stand in for another's.
#if !defined(MORVEL_TIER)
#error "a tier unit defines MORVEL_TIER before it includes kernels/all.h"
#endif

#include <type_traits>
#include <utility>

namespace morvel::MORVEL_TIER {
namespace {

#include "common.h"
#include "blocks.h"
#include "per_byte.h"
#include "alternating.h"
#include "sentence.h"
#include "capitalized.h"
#include "minor_words.h"
#include "title.h"

static_assert(simd::from_per_byte >= 1 && simd::from_by_words >= 1, "a tier is taken for a text of one byte or more");
static_assert(title_shortest >= 1, "a title span reads its last byte");
static_assert(!has_mask_registers<simd>::value || (block == 64 && has_look_up<simd>::value),
              "a trait with mask registers has 64 lanes and table look-ups");

}  // namespace

#include "forms.h"

}  // namespace morvel::MORVEL_TIER
