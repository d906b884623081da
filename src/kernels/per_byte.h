// Lower, upper and inverse: each byte depends on itself alone. The driver
// over a span, per_byte, also serves alternating, whose bytes depend on their
// position as well.

inline vec lower_v(vec v) { return v_or(v, case_bit_in_range(v, 'A', 26)); }
inline vec upper_v(vec v) { return v_xor(v, case_bit_in_range(v, 'a', 26)); }
inline vec inverse_v(vec v) { return v_xor(v, letter_case_bit(v)); }

// Convert a span by op(block, odd), where odd holds the case bit in the
// lanes at odd text positions, the span's first byte standing at an odd
// position when `odd_start` is.
// With masked loads and stores a span is its whole blocks from its start,
// four at a time, and one last block by its lanes: no block is converted
// twice, as one that overlaps the block before or meets the result's
// alignment would be (a store across a line of the cache costs a Zen 5 no
// more). A block's 64 lanes keep the phase of the first.
template <vec (*op)(vec, vec), class S = simd, if_masks<S> = 0>
inline void per_byte(const byte* in, byte* out, size_t n, bool odd_start) {
    const vec odd = phase(odd_start);
    size_t p = 0;
    for (; p + 4 * block <= n; p += 4 * block) {
        const vec a = op(load(in + p), odd), b = op(load(in + p + block), odd);
        const vec c = op(load(in + p + 2 * block), odd), d = op(load(in + p + 3 * block), odd);
        store(out + p, a);
        store(out + p + block, b);
        store(out + p + 2 * block, c);
        store(out + p + 3 * block, d);
    }
    for (; p + block <= n; p += block) store(out + p, op(load(in + p), odd));
    if (p < n) S::store_first(out + p, op(S::load_first(in + p, n - p), odd), n - p);
}
// Without, groups of 128 bytes: four blocks of 32, eight of 16. On the Zen 5
// the SSE2 tier's loop of four 16-byte blocks (32 instructions) ran up to a
// third slower at some places relative to the 64-byte blocks of the code, the
// loop of eight at none (docs/performance.md, "Where a loop lies").
constexpr size_t per_byte_group = 128 / block;

template <vec (*op)(vec, vec), class S = simd, if_no_masks<S> = 0>
inline void per_byte(const byte* in, byte* out, size_t n, bool odd_start) {
    store(out, op(load(in), phase(odd_start)));
    store_blocks<per_byte_group>(out, n, block, odd_start, [in](size_t at, vec odd) { return op(load(in + at), odd); });
}

inline vec lower_op(vec v, vec) { return lower_v(v); }
inline vec upper_op(vec v, vec) { return upper_v(v); }
inline vec inverse_op(vec v, vec) { return inverse_v(v); }

// Lower, upper and inverse carry nothing and take no notice of lines.
template <vec (*op)(vec, vec)>
MORVEL_INLINE size_t stateless_span(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    per_byte<op>(in, out, n, false);
    return n;
}

constexpr span_fn lower_span = stateless_span<lower_op>;
constexpr span_fn upper_span = stateless_span<upper_op>;
constexpr span_fn inverse_span = stateless_span<inverse_op>;

// Their shortest span: the driver stores a first whole block.
constexpr size_t lower_shortest = block;
constexpr size_t upper_shortest = block;
constexpr size_t inverse_shortest = block;

// These carry nothing from text to text, so no span is scanned for them.
constexpr size_t lower_finds_nuls_from = no_length;
constexpr size_t upper_finds_nuls_from = no_length;
constexpr size_t inverse_finds_nuls_from = no_length;
