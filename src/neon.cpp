// The NEON tier: AArch64, 16-byte vectors and 16-entry table look-ups.
#include "tiers.h"

#define MORVEL_TIER MORVEL_TIER_NAMESPACE(neon)

#include "arm.h"

namespace morvel::MORVEL_TIER {
namespace {

struct simd {
    using vec = uint8x16_t;
    static constexpr size_t width = 16;
    static constexpr size_t from_per_byte = width;
    static constexpr size_t from_by_words = width;
    // A block's mask takes two across-vector adds and moves (bits below), so
    // title keeps to the lanes for spans shorter than a chunk; from a chunk
    // on, the chunk's masks come from its four vectors at once (bits4).
    static constexpr bool bits_take_several = true;

    static vec load(const byte* p) { return vld1q_u8(p); }
    static void store(byte* p, vec v) { vst1q_u8(p, v); }
    static vec splat(byte c) { return vdupq_n_u8(c); }
    static vec bit_and(vec a, vec b) { return vandq_u8(a, b); }
    static vec bit_or(vec a, vec b) { return vorrq_u8(a, b); }
    static vec bit_xor(vec a, vec b) { return veorq_u8(a, b); }
    static vec eq(vec a, vec b) { return vceqq_u8(a, b); }

    static vec in_range(vec v, byte first, byte count) { return in_range(v, splat(first), count); }
    static vec in_range(vec v, vec first, byte count) { return vcltq_u8(vsubq_u8(v, first), splat(count)); }

    // 0xFF in the lanes whose bit 7 is set.
    static vec negative(vec v) { return vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(v), 7)); }

    static uint64_t bits(vec mask) {
        static constexpr byte weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t weighted = vandq_u8(mask, vld1q_u8(weights));
        const uint32_t low = vaddv_u8(vget_low_u8(weighted));
        const uint32_t high = vaddv_u8(vget_high_u8(weighted));
        return low | (high << 8);
    }

    // 0xFF in lane k when bit k of m is set.
    static vec from_bits(uint64_t m) {
        static constexpr byte weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const vec x = vcombine_u8(vdup_n_u8(static_cast<byte>(m)), vdup_n_u8(static_cast<byte>(m >> 8)));
        return vtstq_u8(x, vld1q_u8(weights));
    }

    // A chunk of 64 bytes as four vectors, byte 4i + j in lane i of vector
    // j (the de-interleaving load and the interleaving store, which cost the
    // Neoverse and Cortex-A57 models what four loads or stores of 16 bytes
    // do): the masks of its lanes then pack into one 64-bit mask in the
    // bytes' order by four inserting shifts and one narrowing shift, where
    // the blocks' order would take four narrowing shifts and four moves to
    // give four masks of four bits a byte.
    static void load4(const byte* p, vec& a, vec& b, vec& c, vec& d) {
        const uint8x16x4_t x = vld4q_u8(p);
        a = x.val[0];
        b = x.val[1];
        c = x.val[2];
        d = x.val[3];
    }
    static void store4(byte* p, vec a, vec b, vec c, vec d) {
        uint8x16x4_t x;
        x.val[0] = a;
        x.val[1] = b;
        x.val[2] = c;
        x.val[3] = d;
        vst4q_u8(p, x);
    }

    // Bit 4i + j for lane i of mask j; only bit 7 of each lane counts.
    static uint64_t bits4(const vec m[4]) {
        const vec low = vsriq_n_u8(m[1], m[0], 1), high = vsriq_n_u8(m[3], m[2], 1);
        const vec nibbles = vsriq_n_u8(high, low, 2);  // bits 7 to 4: masks 3 to 0
        // The narrowing shift takes the high nibble of even lanes, the low
        // one of odd lanes.
        const vec both = vsriq_n_u8(nibbles, nibbles, 4);
        return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(both), 4)), 0);
    }

    // The case bit in lane i of bit[j] where bit 4i + j of m is set (as
    // bits4 numbers them): the widening shift puts nibble i of m in lane i,
    // at bits 4 to 7 in the even lanes and 0 to 3 in the odd ones.
    static void case_bits4(uint64_t m, vec bit[4]) {
        const vec nibbles = vreinterpretq_u8_u16(vshll_n_u8(vcreate_u8(m), 4));
        const vec c = splat(0x20);
        bit[0] = vandq_u8(vtstq_u8(nibbles, vreinterpretq_u8_u16(vdupq_n_u16(0x0110))), c);
        bit[1] = vandq_u8(vtstq_u8(nibbles, vreinterpretq_u8_u16(vdupq_n_u16(0x0220))), c);
        bit[2] = vandq_u8(vtstq_u8(nibbles, vreinterpretq_u8_u16(vdupq_n_u16(0x0440))), c);
        bit[3] = vandq_u8(vtstq_u8(nibbles, vreinterpretq_u8_u16(vdupq_n_u16(0x0880))), c);
    }

    static vec sub(vec a, vec b) { return vsubq_u8(a, b); }
    // 32 entries; each lane's by its index, 0 for an index of 32 or more.
    using table32_type = uint8x16x2_t;
    static table32_type table32(const byte* entries) { return vld1q_u8_x2(entries); }
    static vec look_up32(table32_type table, vec index) { return vqtbl2q_u8(table, index); }
    // The low four bits of each lane of low, and above them those of high.
    static vec join_nibbles(vec low, vec high) {
#if defined(MORVEL_EMULATED)
        return vorrq_u8(vandq_u8(low, splat(0x0F)), vshlq_n_u8(high, 4));  // SIMD Everywhere has no vsliq_n_u8
#else
        return vsliq_n_u8(low, high, 4);
#endif
    }

    static vec shift_in(vec v, byte first) { return vextq_u8(vdupq_n_u8(first), v, 15); }
    static vec shift_down(vec v, byte last) { return vextq_u8(v, vdupq_n_u8(last), 1); }

    static vec odd_lanes() { return vreinterpretq_u8_u16(vdupq_n_u16(0x2000)); }

    // A 16-entry table; each lane looks up the entry its low four bits name.
    static vec table(const byte* entries) { return vld1q_u8(entries); }
    static vec nibble_index(vec v) { return vandq_u8(v, splat(0x0F)); }
    static vec look_up(vec table, vec index) { return vqtbl1q_u8(table, index); }
    // The same where the index is below 16; elsewhere the lane of fallback.
    static vec look_up_or(vec fallback, vec table, vec index) { return vqtbx1q_u8(fallback, table, index); }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#include "kernels/all.h"
