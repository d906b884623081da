// Alternating: even positions lowered, odd ones raised.

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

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
        store_chunk(out, v, span, odd_places, previous, alternating_v);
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
