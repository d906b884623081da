// The NEON tier: AArch64, 16-byte vectors and table look-ups.
#include "tiers.h"

#if defined(MORVEL_TIER_NEON)

#include <arm_neon.h>

namespace morvel::neon {
namespace {

struct simd {
    using vec = uint8x16_t;
    static constexpr size_t width = 16;
    static constexpr uint32_t all_bits = 0xFFFF;

    static vec load(const byte* p) { return vld1q_u8(p); }
    static void store(byte* p, vec v) { vst1q_u8(p, v); }
    static vec splat(byte c) { return vdupq_n_u8(c); }
    static vec bit_and(vec a, vec b) { return vandq_u8(a, b); }
    static vec bit_or(vec a, vec b) { return vorrq_u8(a, b); }
    static vec bit_xor(vec a, vec b) { return veorq_u8(a, b); }
    static vec eq(vec a, vec b) { return vceqq_u8(a, b); }

    static vec in_range(vec v, byte first, byte count) { return vcltq_u8(vsubq_u8(v, splat(first)), splat(count)); }

    static uint32_t bits(vec mask) {
        static constexpr byte weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t weighted = vandq_u8(mask, vld1q_u8(weights));
        const uint32_t low = vaddv_u8(vget_low_u8(weighted));
        const uint32_t high = vaddv_u8(vget_high_u8(weighted));
        return low | (high << 8);
    }

    static vec shift_in(vec v, byte first) { return vextq_u8(vdupq_n_u8(first), v, 15); }
    static vec shift_down(vec v, byte last) { return vextq_u8(v, vdupq_n_u8(last), 1); }

    static vec odd_lanes() { return vreinterpretq_u8_u16(vdupq_n_u16(0x2000)); }

    // Look-ups by letter: one 32-entry table, entry k for 'a' + k; an index
    // of 32 or more looks up 0.
    struct letter_table {
        byte entry[32];
    };
    static constexpr letter_table layout(const byte (&by_letter)[26]) {
        letter_table t{};
        for (unsigned k = 0; k < 26; ++k) t.entry[k] = by_letter[k];
        return t;
    }
    using table_regs = uint8x16x2_t;
    static table_regs load_table(const letter_table& t) { return {{vld1q_u8(t.entry), vld1q_u8(t.entry + 16)}}; }
    using letter_index = vec;
    // l holds bytes with the case bit set: letters become 0 to 25, the bytes
    // just above 'z' 26 to 30, and every other byte 32 or more.
    static letter_index letter_index_of(vec l) { return vsubq_u8(l, splat('a')); }
    static letter_index start_index(vec l) { return letter_index_of(l); }
    static vec look_up(const table_regs& t, letter_index i) { return vqtbl2q_u8(t, i); }
};

}  // namespace
}  // namespace morvel::neon

#define MORVEL_TIER neon
#define MORVEL_TIER_SHUFFLE 0
#define MORVEL_TIER_LOOKUP 1
#include "kernels.h"

#endif
