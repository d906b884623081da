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
    // A mask's bits take two across-vector adds and moves (bits below), so
    // title keeps to the lanes.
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

    static vec shift_in(vec v, byte first) { return vextq_u8(vdupq_n_u8(first), v, 15); }
    static vec shift_down(vec v, byte last) { return vextq_u8(v, vdupq_n_u8(last), 1); }

    static vec odd_lanes() { return vreinterpretq_u8_u16(vdupq_n_u16(0x2000)); }

    // A 16-entry table; each lane looks up the entry its low four bits name.
    static vec table(const byte* entries) { return vld1q_u8(entries); }
    static vec nibble_index(vec v) { return vandq_u8(v, splat(0x0F)); }
    static vec look_up(vec table, vec index) { return vqtbl1q_u8(table, index); }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#define MORVEL_TIER_TABLE_LOOKUPS 1
#include "kernels/all.h"
