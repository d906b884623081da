// The WebAssembly tier: wasm32 with the SIMD proposal (every current engine
// has it), 16-byte vectors and a byte swizzle.
#include "tiers.h"

#define MORVEL_TIER MORVEL_TIER_NAMESPACE(wasm)

#include <wasm_simd128.h>

namespace morvel::MORVEL_TIER {
namespace {

// A value the compiler cannot see into, at no cost. LLVM rewrites some
// compares into forms that V8 turns into several x86-64 instructions where
// the compare as written takes one: a compare and-ed with other lanes into a
// bit select (three), a test of bit 7 into a byte shift (five: x86-64 has
// none), an equality with a constant of one bit a lane into its negation
// (three: no "not equal" either). Their operands or results pass through
// here, so that the compares stay as written (docs/performance.md has what
// that saves in title and sentence).
inline v128_t opaque(v128_t v) {
    __asm__("" : "+r"(v));
    return v;
}

struct simd {
    using vec = v128_t;
    static constexpr size_t width = 16;
    static constexpr size_t from_per_byte = width;
    static constexpr size_t from_by_words = width;
    // A mask's bits (i8x16.bitmask) and the way back to the lanes take the
    // engines several x86-64 instructions each, so title keeps to the lanes.
    static constexpr bool bits_take_several = true;

    static vec load(const byte* p) { return wasm_v128_load(p); }
    static void store(byte* p, vec v) { wasm_v128_store(p, v); }
    static vec splat(byte c) { return wasm_u8x16_splat(c); }
    static vec bit_and(vec a, vec b) { return wasm_v128_and(a, b); }
    static vec bit_or(vec a, vec b) { return wasm_v128_or(a, b); }
    static vec bit_xor(vec a, vec b) { return wasm_v128_xor(a, b); }
    static vec eq(vec a, vec b) { return opaque(wasm_i8x16_eq(a, b)); }

    // 0xFF in each lane whose byte lies in [first, first + count), count <=
    // 128: the range moved to the top of the signed bytes and compared once
    // with a signed compare, which x86-64 has and the unsigned one it lacks.
    static vec in_range(vec v, byte first, byte count) {
        const vec moved = wasm_i8x16_add(v, splat(static_cast<byte>(0x80 - first - count)));
        return opaque(wasm_i8x16_gt(moved, splat(static_cast<byte>(0x7F - count))));
    }
    static vec in_range(vec v, vec first, byte count) {
        const vec moved = wasm_i8x16_add(v, wasm_i8x16_sub(splat(static_cast<byte>(0x80 - count)), first));
        return opaque(wasm_i8x16_gt(moved, splat(static_cast<byte>(0x7F - count))));
    }

    // 0xFF in the lanes whose bit 7 is set: a signed compare with 0, which
    // LLVM would make the byte shift (opaque above).
    static vec negative(vec v) { return wasm_i8x16_gt(opaque(wasm_i8x16_splat(0)), v); }

    // One bit per lane, lane 0 in bit 0.
    static uint64_t bits(vec mask) { return wasm_i8x16_bitmask(mask); }

    // 0xFF in lane k when bit k of m is set: the low byte of m in lanes 0 to
    // 7, the high byte in lanes 8 to 15, each lane testing its own bit (an
    // equality that LLVM is kept from negating, opaque above).
    static vec from_bits(uint64_t m) {
        const vec x = wasm_i8x16_swizzle(wasm_i16x8_splat(static_cast<int16_t>(m)),
                                         wasm_i8x16_const(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
        const vec bit = opaque(wasm_u8x16_const(1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128));
        return wasm_i8x16_eq(wasm_v128_and(x, bit), bit);
    }

    // The block moved up by one lane, with `first` entering lane 0.
    static vec shift_in(vec v, byte first) {
        return wasm_i8x16_shuffle(splat(first), v, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    }
    // The block moved down by one lane, with `last` entering lane 15.
    static vec shift_down(vec v, byte last) {
        return wasm_i8x16_shuffle(v, splat(last), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    }

    // 0x20 in the lanes at odd positions, counted from lane 0.
    static vec odd_lanes() { return wasm_i16x8_splat(0x2000); }

    // A 16-entry table; each lane looks up the entry its low four bits name
    // (the swizzle gives 0 for an index of 16 or more).
    static vec table(const byte* entries) { return wasm_v128_load(entries); }
    static vec nibble_index(vec v) { return wasm_v128_and(v, splat(0x0F)); }
    static vec look_up(vec table, vec index) { return wasm_i8x16_swizzle(table, index); }

    // For title_codes.h.
    static vec sub(vec a, vec b) { return wasm_i8x16_sub(a, b); }
    static vec look_up_below_16(vec table, vec index) { return wasm_i8x16_swizzle(table, index); }
    // Lanes below 16 moved to their high four bits: a shift of the 16-bit
    // lanes, one instruction, where the bytes' own shift takes V8 three.
    static vec nibble_up(vec v) { return wasm_i16x8_shl(v, 4); }
    // Each lane's (a + b + 1) / 2, one instruction.
    static vec average(vec a, vec b) { return wasm_u8x16_avgr(a, b); }
    template <unsigned k>
    static vec concat_down(vec a, vec b) {
        return wasm_i8x16_shuffle(a, b, k, k + 1, k + 2, k + 3, k + 4, k + 5, k + 6, k + 7, k + 8, k + 9, k + 10,
                                  k + 11, k + 12, k + 13, k + 14, k + 15);
    }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#include "kernels/all.h"
