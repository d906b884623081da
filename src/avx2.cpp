// The AVX2 tier: 32-byte vectors, three-operand encodings and a byte shuffle.
// This unit alone is compiled with -mavx2 -mbmi -mbmi2; the core takes it
// only when the CPU's record of its features shows all three.
#include "tiers.h"

#define MORVEL_TIER MORVEL_TIER_NAMESPACE(avx2)

#include "x86.h"

namespace morvel::MORVEL_TIER {
namespace {

struct simd {
    using vec = __m256i;
    static constexpr size_t width = 32;
    // The per-byte styles, whose SSE2 forms are nearly as fast, repay the
    // tier from 256 bytes; the others from 64.
    static constexpr size_t from_per_byte = 256;
    static constexpr size_t from_by_words = 64;
    static constexpr bool sentence_ahead = true;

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
    static vec in_range(vec v, vec first, byte count) {
        const vec moved = _mm256_add_epi8(v, _mm256_sub_epi8(splat(static_cast<byte>(0x80 - count)), first));
        return _mm256_cmpgt_epi8(moved, splat(static_cast<byte>(0x7F - count)));
    }

    // The lanes of a where the mask is set, of b elsewhere.
    static vec select(vec mask, vec a, vec b) { return _mm256_blendv_epi8(b, a, mask); }

    // 0xFF in the lanes whose bit 7 is set.
    static vec negative(vec v) { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), v); }

    // a + b + carry, and whether that carries out of 64 bits: one adc, for
    // the carry of sentence from chunk to chunk.
    static bool add_carry(uint64_t a, uint64_t b, bool carry, uint64_t& sum) {
        unsigned long long total;
        const bool out = add_carry64(a, b, carry, total);
        sum = total;
        return out;
    }

    static uint64_t bits(vec mask) { return static_cast<uint32_t>(_mm256_movemask_epi8(mask)); }

    // 0xFF in lane k when bit k of m is set.
    static vec from_bits(uint64_t m) {
        const vec spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                            2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const vec x = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)), spread);
        const vec bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm256_cmpeq_epi8(_mm256_and_si256(x, bit), bit);
    }

    // The case bit in lane j of bit[k] when bit 32k + j of m is set: as
    // from_bits, from one copy of m for both blocks of a chunk.
    static void chunk_case_bits(uint64_t m, vec* bit) {
        const vec all = _mm256_set1_epi64x(static_cast<long long>(m));
        const vec spread[2] = {_mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                                2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3),
                               _mm256_setr_epi8(4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5,  //
                                                6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7)};
        const vec place = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        for (int k = 0; k < 2; ++k) {
            const vec x = _mm256_and_si256(_mm256_shuffle_epi8(all, spread[k]), place);
            bit[k] = _mm256_and_si256(_mm256_cmpeq_epi8(x, place), splat(case_bit));
        }
    }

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

    // A 16-entry table in both halves. Each lane looks up the entry that
    // the low four bits of its index name, or 0 when bit 7 of its index is set.
    static vec table(const byte* entries) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
    }
    static vec nibble_index(vec v) { return v; }
    static vec look_up(vec table, vec index) { return _mm256_shuffle_epi8(table, index); }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#include "kernels/all.h"
