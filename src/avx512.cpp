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
// lane k of `down` lane k + 1. Of two blocks a and b (a byte permute of two
// sources numbers b's lanes from 64), `back` names lane k - 1 of a and, for
// lane 0, the top lane of b; `ahead[j - 1]` lane k + j of a, past its top
// the lanes of b from 0.
struct permutes {
    byte up[64], down[64], back[64], ahead[2][64];
};

constexpr permutes make_permutes() {
    permutes p{};
    for (unsigned k = 0; k < 64; ++k) {
        p.up[k] = static_cast<byte>((k + 63) % 64);
        p.down[k] = static_cast<byte>((k + 1) % 64);
        p.back[k] = static_cast<byte>((k + 127) % 128);
        p.ahead[0][k] = static_cast<byte>(k + 1);
        p.ahead[1][k] = static_cast<byte>(k + 2);
    }
    return p;
}

constexpr permutes lane_moves = make_permutes();

struct simd {
    using vec = __m512i;
    static constexpr size_t width = 64;
    // The per-byte forms are taken from one block, no slower than the AVX2
    // tier's choice below 256 bytes. Sentence, capitalized and title take
    // spans of any length, in one masked step up to 61 bytes, faster than
    // the SSE2 forms and the plain loops at every length ("The lengths from
    // which a tier is taken" in docs/performance.md has the figures).
    static constexpr size_t from_per_byte = width;
    static constexpr size_t from_by_words = 1;

    static vec load(const byte* p) { return _mm512_loadu_si512(p); }
    static void store(byte* p, vec v) { _mm512_storeu_si512(p, v); }
    static vec splat(byte c) { return _mm512_set1_epi8(static_cast<char>(c)); }
    static vec bit_and(vec a, vec b) { return _mm512_and_si512(a, b); }
    static vec bit_or(vec a, vec b) { return _mm512_or_si512(a, b); }
    static vec bit_xor(vec a, vec b) { return _mm512_xor_si512(a, b); }
    static vec eq(vec a, vec b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }

    static vec in_range(vec v, byte first, byte count) { return in_range(v, splat(first), count); }
    static vec in_range(vec v, vec first, byte count) {
        return _mm512_movm_epi8(_mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, first), splat(count)));
    }

    static vec negative(vec v) { return _mm512_movm_epi8(_mm512_movepi8_mask(v)); }

    static uint64_t bits(vec mask) { return _mm512_movepi8_mask(mask); }
    static vec from_bits(uint64_t m) { return _mm512_movm_epi8(m); }
    // The case bit under a mask register, with no vector of the mask between.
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

    // Mask registers: a mask of lanes is a uint64_t, bit k for lane k, which
    // the compiler keeps in a mask register while mask instructions use it.
    // A table is 64 bytes; look_up64 takes each lane's entry by the low six
    // bits of its index (vpermb).
    // The bits in a general register, for a mask that general instructions
    // use several times: GCC would otherwise move it out of its mask
    // register again for each use.
    static uint64_t in_register(uint64_t bits) {
#if defined(__GNUC__)
        __asm__("" : "+r"(bits));
#endif
        return bits;
    }
    // The bytes one back from each lane of v, where `before` is the block
    // before it; the bytes j = 1 or 2 ahead, where `next` is the block after.
    static vec one_back(vec before, vec v) {
        return _mm512_permutex2var_epi8(v, _mm512_loadu_si512(lane_moves.back), before);
    }
    template <unsigned j>
    static vec ahead(vec v, vec next) {
        static_assert(j == 1 || j == 2, "one or two lanes ahead");
        return _mm512_permutex2var_epi8(v, _mm512_loadu_si512(lane_moves.ahead[j - 1]), next);
    }
    // a + b + carry, and whether that carries out of 64 bits: one adc, for
    // sentence's carry from block to block, the one chain of its loop.
    static bool add_carry(uint64_t a, uint64_t b, bool carry, uint64_t& sum) {
        unsigned long long total;
        const bool out = add_carry64(a, b, carry, total);
        sum = total;
        return out;
    }
    static uint64_t eq_bits(vec a, vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static uint64_t eq_bits_in(uint64_t lanes, vec a, vec b) { return _mm512_mask_cmpeq_epi8_mask(lanes, a, b); }
    static uint64_t below_bits(vec v, byte bound) { return _mm512_cmplt_epu8_mask(v, splat(bound)); }
    static uint64_t common_bits(vec a, vec b) { return _mm512_test_epi8_mask(a, b); }
    static uint64_t negative_bits(vec v) { return _mm512_movepi8_mask(v); }
    static vec sub(vec a, vec b) { return _mm512_sub_epi8(a, b); }
    static vec least(vec a, vec b) { return _mm512_min_epu8(a, b); }
    static vec table64(const byte* entries) { return _mm512_loadu_si512(entries); }
    static vec look_up64(vec table, vec index) { return _mm512_permutexvar_epi8(index, table); }

    // The first `count` bytes from p (count <= 64), the other lanes 0: bytes
    // past them are never read, even where they lie on a page that is not
    // mapped.
    static vec load_first(const byte* p, size_t count) {
#if defined(MORVEL_EMULATED)
        alignas(64) byte lanes[64] = {};
        std::memcpy(lanes, p, count);
        return _mm512_load_si512(lanes);
#else
        return _mm512_maskz_loadu_epi8(low_mask(count), p);
#endif
    }
    static void store_first(byte* p, vec v, size_t count) {
#if defined(MORVEL_EMULATED)
        alignas(64) byte lanes[64];
        _mm512_store_si512(lanes, v);
        std::memcpy(p, lanes, count);
#else
        _mm512_mask_storeu_epi8(p, low_mask(count), v);
#endif
    }

    // v with its `letters` lowered (to `folded`, v with the case bit set),
    // and then those of `raise` raised.
    static vec recase(vec v, vec folded, uint64_t letters, uint64_t raise) {
        const vec lowered = _mm512_mask_mov_epi8(v, letters, folded);
        return _mm512_mask_sub_epi8(lowered, raise, lowered, splat(case_bit));
    }

private:
    static mask64 low_mask(size_t count) { return count >= 64 ? ~mask64{0} : (mask64{1} << count) - 1; }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#include "kernels/all.h"
