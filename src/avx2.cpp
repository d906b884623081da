// The AVX2 tier: 32-byte vectors, three-operand encodings and a byte shuffle.
// This unit alone is compiled with -mavx2 -mbmi -mbmi2; the exports take it
// only when the C library reports that the CPU has all three.
#include "tiers.h"

#if defined(MORVEL_TIER_AVX2)

#include <immintrin.h>

namespace morvel::avx2 {
namespace {

struct simd {
    using vec = __m256i;
    static constexpr size_t width = 32;
    static constexpr uint32_t all_bits = 0xFFFFFFFFu;

    static vec load(const byte* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(byte* p, vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static vec splat(byte c) { return _mm256_set1_epi8(static_cast<char>(c)); }
    static vec bit_and(vec a, vec b) { return _mm256_and_si256(a, b); }
    static vec bit_or(vec a, vec b) { return _mm256_or_si256(a, b); }
    static vec bit_xor(vec a, vec b) { return _mm256_xor_si256(a, b); }
    static vec eq(vec a, vec b) { return _mm256_cmpeq_epi8(a, b); }

    // As in the SSE2 tier: the range moved to the top of the signed bytes.
    static vec in_range(vec v, byte first, byte count) {
        const vec moved = _mm256_add_epi8(v, splat(static_cast<byte>(0x80 - first - count)));
        return _mm256_cmpgt_epi8(moved, splat(static_cast<byte>(0x7F - count)));
    }

    static uint32_t bits(vec mask) { return static_cast<uint32_t>(_mm256_movemask_epi8(mask)); }

    // The block moved up by one lane, with `first` entering lane 0.
    static vec shift_in(vec v, byte first) {
        const vec low_half_up = _mm256_permute2x128_si256(v, v, 0x08);  // {0, low half}
        const vec moved = _mm256_alignr_epi8(v, low_half_up, 15);
        return _mm256_or_si256(moved, _mm256_zextsi128_si256(_mm_cvtsi32_si128(first)));
    }

    // The block moved down by one lane, with `last` entering the top lane.
    static vec shift_down(vec v, byte last) {
        const vec high_half_down = _mm256_permute2x128_si256(v, splat(last), 0x21);  // {high half, last...}
        return _mm256_alignr_epi8(high_half_down, v, 1);
    }

    static vec odd_lanes() { return _mm256_set1_epi16(0x2000); }

    // A 16-entry table in both halves, for shuffle.
    static vec table(const byte* entries) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
    }
    // Each lane takes the table entry its low four bits name, or 0 when its
    // bit 7 is set.
    static vec shuffle(vec table, vec index) { return _mm256_shuffle_epi8(table, index); }

    // Look-ups by letter, 26 entries for 'a' to 'z': two 16-entry tables, for
    // 'a' to 'o' (entries 1 to 15) and for 'p' to 'z' (entries 1 to 11), each
    // lane indexing both with an index whose bit 7 is set for the other.
    struct letter_table {
        byte low[16], high[16];
    };
    static constexpr letter_table layout(const byte (&by_letter)[26]) {
        letter_table t{};
        for (unsigned k = 0; k < 15; ++k) t.low[k + 1] = by_letter[k];
        for (unsigned k = 15; k < 26; ++k) t.high[k - 14] = by_letter[k];
        return t;
    }
    struct table_regs {
        vec low, high;
    };
    static table_regs load_table(const letter_table& t) { return {table(t.low), table(t.high)}; }
    struct letter_index {
        vec low, high;
    };
    // l holds bytes with the case bit set. Saturating steps send every byte
    // that is no letter to bit 7 in both indexes: 'a' to 'o' become 0x71 to
    // 0x7F for the low table, 'p' to 'z' 0x71 to 0x7B for the high one.
    static letter_index letter_index_of(vec l) {
        const vec up = splat(0x70);
        return {_mm256_adds_epu8(_mm256_subs_epu8(l, splat(0x60)), up),
                _mm256_adds_epu8(_mm256_subs_epu8(l, splat(0x6F)), up)};
    }
    // The same for a lane known to hold a letter, in one step each.
    static letter_index start_index(vec l) {
        return {_mm256_add_epi8(l, splat(0x10)), _mm256_sub_epi8(l, splat(0x6F))};
    }
    static vec look_up(const table_regs& t, const letter_index& i) {
        return _mm256_or_si256(shuffle(t.low, i.low), shuffle(t.high, i.high));
    }
};

}  // namespace
}  // namespace morvel::avx2

#define MORVEL_TIER avx2
#define MORVEL_TIER_SHUFFLE 1
#define MORVEL_TIER_LOOKUP 1
#include "kernels.h"

#endif
