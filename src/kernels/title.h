// Title: what the forms share. A word start is raised unless the word is a
// minor word after the first word; a minor word has one to three bytes, so
// only a word that ends within three bytes of its start needs the look-up.

#include "title_words.h"

#include "title_masks.h"
#include "title_bits.h"
#include "title_codes.h"
#include "title_lanes.h"

// With mask registers, title_masks.h's steps; else, where gathering a mask's
// bits takes several operations, the lanes, whose loop gathers none; else
// title_bits.h's chunk masks.
MORVEL_INLINE void title_vector_form(const byte* in, byte* out, size_t n, carry& state, mode m) {
    if constexpr (has_mask_registers<simd>::value) {
        title_masks_form(in, out, n, state, m);
    } else {
        by_mode(m, [&](auto k) {
            if constexpr (bits_take_several<simd>::value) {
                // A tier that loads a chunk as four vectors gathers the masks
                // of a whole chunk at once; the lanes are faster for less.
                if constexpr (has_four_lanes<simd>::value) {
                    if (n >= 64) return title_bits<k.value>(in, out, n, state), n;
                }
                title_lanes<k.value>(in, out, n, state);
            } else {
                title_bits<k.value>(in, out, n, state);
            }
            return n;
        });
    }
}

// The shortest span of the vector form: with mask registers it loads the last
// bytes by their lanes, so any span will do; without, a block.
constexpr size_t title_shortest = has_mask_registers<simd>::value ? 1 : block;

// The shortest span in which the form finds the NULs itself as fast as it
// converts a text known to hold none; the other tiers' forms are faster told.
constexpr size_t title_finds_nuls_from = has_mask_registers<simd>::value ? title_masks_find_nuls_from : no_length;

// A title span stops before a last word that may still be a minor word; what
// is left of it may be shorter than the vector form's shortest span.
MORVEL_INLINE size_t title_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool last) {
    const size_t k = title_cut(in, n, state, m, last);
    if (k < title_shortest) return title_plain(in, out, k, state, m, true);
    title_vector_form(in, out, k, state, m);
    return k;
}
