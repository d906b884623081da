// The AVX-512 tier: 64-byte vectors, mask registers and byte permutes. This
// unit alone is compiled with the AVX-512 flags (F, BW, VL, VBMI, with AVX2
// and BMI2); the core takes it only when the C library reports that the CPU
// has every one of them, and AVX2 as well (cmake/tiers.cmake). The CMake
// option MORVEL_AVX512=OFF leaves it out.
#include "tiers.h"

#define MORVEL_TIER MORVEL_TIER_NAMESPACE(avx512)

// GCC 12's AVX-512 intrinsics start some results from an undefined vector,
// which its own warnings then report as uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "x86.h"

namespace morvel::MORVEL_TIER {
namespace {

// Lane k of `up` names lane k - 1 (lane 0 names lane 63, which is replaced),
// lane k of `down` lane k + 1.
struct permutes {
    byte up[64], down[64];
};

constexpr permutes make_permutes() {
    permutes p{};
    for (unsigned k = 0; k < 64; ++k) {
        p.up[k] = static_cast<byte>((k + 63) % 64);
        p.down[k] = static_cast<byte>((k + 1) % 64);
    }
    return p;
}

constexpr permutes lane_moves = make_permutes();

struct simd {
    using vec = __m512i;
    static constexpr size_t width = 64;
    // From one block for every style: measured on a Zen 5 (AMD EPYC, family
    // 26 model 2), its per-byte forms at 64 to 128 bytes and its title at 64
    // to 160 bytes are no slower than the AVX2 tier's choice there.
    static constexpr size_t from_per_byte = width;
    static constexpr size_t from_by_words = width;

    static vec load(const byte* p) { return _mm512_loadu_si512(p); }
    static void store(byte* p, vec v) { _mm512_storeu_si512(p, v); }
    static vec splat(byte c) { return _mm512_set1_epi8(static_cast<char>(c)); }
    static vec bit_and(vec a, vec b) { return _mm512_and_si512(a, b); }
    static vec bit_or(vec a, vec b) { return _mm512_or_si512(a, b); }
    static vec bit_xor(vec a, vec b) { return _mm512_xor_si512(a, b); }
    static vec eq(vec a, vec b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }

    static vec in_range(vec v, byte first, byte count) {
        return _mm512_movm_epi8(_mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, splat(first)), splat(count)));
    }

    static vec negative(vec v) { return _mm512_movm_epi8(_mm512_movepi8_mask(v)); }

    static uint64_t bits(vec mask) { return _mm512_movepi8_mask(mask); }
    static vec from_bits(uint64_t m) { return _mm512_movm_epi8(m); }
    // A compare's mask register itself, and the case bit under a mask
    // register, with no vector of the mask between.
    static uint64_t eq_bits(vec a, vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static void chunk_case_bits(uint64_t m, vec* bit) { bit[0] = _mm512_maskz_mov_epi8(m, splat(case_bit)); }

    static vec shift_in(vec v, byte first) {
        const vec moved = _mm512_permutexvar_epi8(_mm512_loadu_si512(lane_moves.up), v);
        return _mm512_mask_set1_epi8(moved, 1, static_cast<char>(first));
    }

    static vec shift_down(vec v, byte last) {
        const vec moved = _mm512_permutexvar_epi8(_mm512_loadu_si512(lane_moves.down), v);
        return _mm512_mask_set1_epi8(moved, mask64{1} << 63, static_cast<char>(last));
    }

    static vec odd_lanes() { return _mm512_set1_epi16(0x2000); }

    // A 16-entry table in each of the four 16-byte quarters, looked up as in
    // the AVX2 tier.
    static vec table(const byte* entries) {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
    }
    static vec nibble_index(vec v) { return v; }
    static vec look_up(vec table, vec index) { return _mm512_shuffle_epi8(table, index); }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#define MORVEL_TIER_TABLE_LOOKUPS 1
#include "kernels/all.h"
