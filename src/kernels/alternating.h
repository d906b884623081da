// Alternating: even positions lowered, odd ones raised.

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

// Alternating where texts end inside the span (a NUL, and by lines a
// newline): a text's end at p makes p + 1 an even position. Per chunk, with i
// the place in it, a byte's position is odd when (i + r) is odd, where r is
// the place of its text's start (mod 2): for the bytes up to the chunk's
// first end (the lowest set bit of the ends and the bits below it) the
// parity the chunk starts at, and past an end at p the parity of p + 1 up to
// the next end. Adding the ends at even places, moved up by one, to the bytes
// that are no end fills each run that follows one with a carry.
template <mode m>
inline size_t alternating_ends(const byte* in, byte* out, size_t n, carry& state) {
    uint64_t odd = state.odd ? ~uint64_t{0} : 0;  // the chunk's first new byte's position, in every bit
    uint64_t previous = 0;
    for_each_chunk(n, [&](const chunk_span& span, size_t) {
        vec v[4];
        for (int k = 0; k < span.blocks; ++k) v[k] = load(in + span.base + span.offset[k]);
        const uint64_t ends = chunk_bits(v, span, [](vec x) { return text_end_lanes<m>(x); });
        const uint64_t others = ~ends;
        const uint64_t after_even = others ^ (others + ((ends & even_bits) << 1));
        const uint64_t first_text = ends ^ (ends - 1);
        const uint64_t r = after_even | (first_text & odd);
        const uint64_t odd_places = r ^ odd_bits;
        // The position after the last new byte: even after an end, else odd
        // when that byte's is even, which is bit `last` of ~ends & ~odd_places.
        // The chunk's own ends decide it, but in its first text, where the
        // chunk's start does: so the next chunk waits on this one's start
        // only through one and and one xor.
        const unsigned last = span.valid - span.skip - 1;
        const uint64_t known = ((~ends & (after_even ^ even_bits)) >> last) & 1;
        const uint64_t carried = ((~ends & first_text) >> last) & 1;
        odd = (uint64_t{0} - known) ^ ((uint64_t{0} - carried) & odd);
        store_chunk(out, v, span, odd_places, previous, alternating_v);
        previous = odd_places;
    });
    state.odd = odd != 0;
    return n;
}

MORVEL_INLINE size_t alternating_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    if (m == mode::lines) return alternating_ends<mode::lines>(in, out, n, state);
    if (m == mode::whole) return alternating_ends<mode::whole>(in, out, n, state);
    per_byte<alternating_v>(in, out, n, state.odd);
    state.odd = state.odd != (n % 2 == 1);
    return n;
}
