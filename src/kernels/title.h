// Title: what the two forms share. A word start is raised unless the word is
// a minor word after the first word; a minor word has one to three bytes, so
// only a word that ends within three bytes of its start needs the look-up.

#include "title_words.h"

#if MORVEL_TIER_MASKS
#include "title_masks.h"
#else
#include "title_bits.h"
template <mode m>
inline void title_lanes(const byte* in, byte* out, size_t n, carry& state);
#if MORVEL_TIER_TABLE_LOOKUPS
#include "title_codes.h"
#include "title_lanes.h"
#endif

// Whether gathering a mask's bits takes a tier several operations (its
// trait's bits_take_several): title then keeps to the lanes (title_lanes.h),
// whose loop gathers none, where the others take title_bits.h's chunk masks.
template <class S, class = void>
struct bits_take_several : std::false_type {};
template <class S>
struct bits_take_several<S, std::void_t<decltype(S::bits_take_several)>> : std::bool_constant<S::bits_take_several> {};

MORVEL_INLINE void title_vector_form(const byte* in, byte* out, size_t n, carry& state, mode m) {
    by_mode(m, [&](auto k) {
        if constexpr (bits_take_several<simd>::value) {
            // A tier that loads a chunk as four vectors gathers the masks of
            // a whole chunk at once; the lanes are faster for less.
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
#endif

// The shortest span of the vector form: with mask registers it loads the last
// bytes by their lanes, so any span will do; without, a block.
constexpr size_t title_shortest = MORVEL_TIER_MASKS ? 1 : block;

// The shortest span in which the form finds the NULs itself as fast as it
// converts a text known to hold none; the other tiers' forms are faster told.
#if !MORVEL_TIER_MASKS
constexpr size_t title_finds_nuls_from = no_length;
#endif

// A title span stops before a last word that may still be a minor word; what
// is left of it may be shorter than the vector form's shortest span.
MORVEL_INLINE size_t title_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool last) {
    const size_t k = title_cut(in, n, state, m, last);
    if (k < title_shortest) return title_plain(in, out, k, state, m, true);
    title_vector_form(in, out, k, state, m);
    return k;
}
