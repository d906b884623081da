// The styles whose bytes depend only on themselves and their position.

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

template <vec (*op)(vec, vec)>
inline void per_byte(const byte* in, byte* out, size_t n, bool odd_start) {
    store(out, op(load(in), phase(odd_start)));
    store_blocks(out, n, block, odd_start, [in](size_t at, vec odd) { return op(load(in + at), odd); });
}

inline vec lower_op(vec v, vec) { return lower_v(v); }
inline vec upper_op(vec v, vec) { return upper_v(v); }
inline vec inverse_op(vec v, vec) { return inverse_v(v); }

MORVEL_INLINE size_t lower_span(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    per_byte<lower_op>(in, out, n, false);
    return n;
}

MORVEL_INLINE size_t upper_span(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    per_byte<upper_op>(in, out, n, false);
    return n;
}

MORVEL_INLINE size_t inverse_span(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    per_byte<inverse_op>(in, out, n, false);
    return n;
}

// Alternating by lines: a newline at p makes p + 1 an even position. Per
// chunk, with i the place in it, a byte's position is odd when
// (i + r) is odd, where r is the place of its line's start (mod 2): the
// chunk's own parity for the bytes up to its first newline, and past a
// newline at p the parity of p + 1 up to the next newline. Adding the newlines
// at even (or odd) places, moved up by one, to the bytes that are no newline
// fills each such run with a carry.
inline size_t alternating_lines(const byte* in, byte* out, size_t n, carry& state) {
    bool odd = state.odd;  // the position of the chunk's first new byte
    uint64_t previous = 0;
    for_each_chunk(n, [&](const chunk_span& span, size_t) {
        vec v[4];
        for (int k = 0; k < span.blocks; ++k) v[k] = load(in + span.base + span.offset[k]);
        const uint64_t newlines = chunk_bits(v, span, [](vec x) { return eq(x, '\n'); });
        const uint64_t others = ~newlines;
        const uint64_t after_even = others ^ (others + ((newlines & even_bits) << 1));
        const uint64_t after_odd = others ^ (others + ((newlines & odd_bits) << 1));
        const uint64_t first_line = ~(after_even | after_odd);
        const uint64_t r = after_even | (odd ? first_line : 0);
        const uint64_t odd_places = r ^ odd_bits;
        const unsigned last = span.valid - span.skip - 1;
        odd = ((newlines >> last) & 1) == 0 && ((odd_places >> last) & 1) == 0;
        // Each block lowered, with the case bit flipped at odd places before
        // and after: odd places are raised.
        const uint64_t all = span.skip == 0 ? odd_places : (odd_places << span.skip) | (previous >> (64 - span.skip));
        for (int k = 0; k < span.blocks; ++k) {
            const vec bit = v_and(simd::from_bits(all >> span.offset[k]), splat(case_bit));
            store(out + span.base + span.offset[k], alternating_v(v[k], bit));
        }
        previous = odd_places;
    });
    state.odd = odd;
    return n;
}

MORVEL_INLINE size_t alternating_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    if (m == mode::lines) return alternating_lines(in, out, n, state);
    per_byte<alternating_v>(in, out, n, state.odd);
    state.odd = state.odd != (n % 2 == 1);
    return n;
}
