// The SSE2 tier: the x86-64 baseline, 16-byte vectors, no byte shuffle.
#include "tiers.h"

#define MORVEL_TIER MORVEL_TIER_NAMESPACE(sse2)

#include "x86.h"
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace morvel::MORVEL_TIER {
namespace {

// Entry b holds the case bit in byte i when bit i of b is set.
struct case_byte_table {
    uint64_t entry[256];
};

constexpr case_byte_table make_case_bytes() {
    case_byte_table t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i)
            if ((b >> i) & 1u) t.entry[b] |= uint64_t{case_bit} << (8 * i);
    return t;
}

constexpr case_byte_table case_bytes = make_case_bytes();

struct simd {
    using vec = __m128i;
    static constexpr size_t width = 16;
    static constexpr size_t from_per_byte = width;
    static constexpr size_t from_by_words = width;

    static vec load(const byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(byte* p, vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static vec splat(byte c) { return _mm_set1_epi8(static_cast<char>(c)); }
    static vec bit_and(vec a, vec b) { return _mm_and_si128(a, b); }
    static vec bit_or(vec a, vec b) { return _mm_or_si128(a, b); }
    static vec bit_xor(vec a, vec b) { return _mm_xor_si128(a, b); }
    static vec eq(vec a, vec b) { return _mm_cmpeq_epi8(a, b); }

    // 0xFF in each lane whose byte lies in [first, first + count), count <=
    // 128: move the range to the top of the signed bytes, [0x80 - count,
    // 0x7F], and compare once. Comparing the moved bytes as the greater side
    // lets the compare overwrite them, so no copy of the bound is needed.
    static vec in_range(vec v, byte first, byte count) {
        const vec moved = _mm_add_epi8(v, splat(static_cast<byte>(0x80 - first - count)));
        return _mm_cmpgt_epi8(moved, splat(static_cast<byte>(0x7F - count)));
    }
    // The same with each lane's own first byte. The bound moved by `first`
    // does not depend on v, so a loop computes it once.
    static vec in_range(vec v, vec first, byte count) {
        const vec moved = _mm_add_epi8(v, _mm_sub_epi8(splat(static_cast<byte>(0x80 - count)), first));
        return _mm_cmpgt_epi8(moved, splat(static_cast<byte>(0x7F - count)));
    }

    // One bit per lane, lane 0 in bit 0.
    static uint64_t bits(vec mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

    // 0xFF in lane k when bit k of m is set.
    static vec from_bits(uint64_t m) {
        vec x = _mm_cvtsi32_si128(static_cast<int>(m));
        x = _mm_unpacklo_epi8(x, x);   // each byte twice
        x = _mm_unpacklo_epi16(x, x);  // four times
        x = _mm_unpacklo_epi32(x, x);  // eight times: byte k / 8 of m in lane k
        const vec bit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        return _mm_cmpeq_epi8(_mm_and_si128(x, bit), bit);
    }

    // The case bit in lane j of bit[k] when bit 16k + j of m is set: each
    // byte of m looks up the case bits of its eight lanes, so that a chunk
    // costs eight loads and four unpacks where spreading its bits to the
    // lanes by compares would cost twenty vector instructions.
    static void chunk_case_bits(uint64_t m, vec* bit) {
        for (int k = 0; k < 4; ++k, m >>= 16) {
            const vec low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&case_bytes.entry[m & 0xFF]));
            const vec high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&case_bytes.entry[(m >> 8) & 0xFF]));
            bit[k] = _mm_unpacklo_epi64(low, high);
        }
    }

    // The same by unpacks and compares, in the vector registers alone:
    // twenty vector instructions a chunk, for title, whose look-ups of short
    // words keep the general registers busier than the vector ones, where
    // chunk_case_bits's table takes each byte of m through them. (Sentence,
    // whose chunk is the other way round, is faster with the table.)
    static void spread_case_bits(uint64_t m, vec* bit) {
        const vec x = _mm_cvtsi64_si128(static_cast<long long>(m));
        const vec twice = _mm_unpacklo_epi8(x, x);  // each byte of m twice
        const vec low = _mm_unpacklo_epi16(twice, twice), high = _mm_unpackhi_epi16(twice, twice);
        const vec spread[4] = {_mm_unpacklo_epi32(low, low), _mm_unpackhi_epi32(low, low),  // eight times
                               _mm_unpacklo_epi32(high, high), _mm_unpackhi_epi32(high, high)};
        const vec place = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
        for (int k = 0; k < 4; ++k)
            bit[k] = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(spread[k], place), place), splat(case_bit));
    }

    // The block moved up by one lane, with `first` entering lane 0.
    static vec shift_in(vec v, byte first) { return _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(first)); }

    // 0x20 in the lanes at odd positions, counted from lane 0.
    static vec odd_lanes() { return _mm_set1_epi16(0x2000); }
};

}  // namespace
}  // namespace morvel::MORVEL_TIER

#include "kernels/all.h"
