// Alternating: even positions lowered, odd ones raised.

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

// Alternating where texts end inside the span (a NUL, and by lines a
// newline): a text's end at p makes p + 1 an even position. Per chunk, with i
// the place in it, a byte's position is odd when (i + r) is odd, where r is
// the place of its text's start (mod 2): the chunk's own parity for the bytes
// up to its first end, and past an end at p the parity of p + 1 up to the
// next end. Adding the ends at even (or odd) places, moved up by one, to the
// bytes that are no end fills each such run with a carry.
template <mode m>
inline size_t alternating_ends(const byte* in, byte* out, size_t n, carry& state) {
    bool odd = state.odd;  // the position of the chunk's first new byte
    uint64_t previous = 0;
    for_each_chunk(n, [&](const chunk_span& span, size_t) {
        vec v[4];
        for (int k = 0; k < span.blocks; ++k) v[k] = load(in + span.base + span.offset[k]);
        const uint64_t ends = chunk_bits(v, span, [](vec x) { return text_end_lanes<m>(x); });
        const uint64_t others = ~ends;
        const uint64_t after_even = others ^ (others + ((ends & even_bits) << 1));
        const uint64_t after_odd = others ^ (others + ((ends & odd_bits) << 1));
        const uint64_t first_text = ~(after_even | after_odd);
        const uint64_t r = after_even | (first_text & (uint64_t{0} - odd));
        const uint64_t odd_places = r ^ odd_bits;
        // A whole chunk's last text starts after its last end, so that the
        // next chunk starts at an odd position when that end is at an even
        // place (the even ends then outweigh the odd ones), and at the
        // position this chunk started at when it has no end: the position
        // waits on the chunk's start, and on no branch, only then.
        const unsigned last = span.valid - span.skip - 1;
        if (last == 63)
            odd = ((ends & even_bits) > (ends & odd_bits)) | ((ends == 0) & odd);
        else
            odd = ((ends >> last) & 1) == 0 && ((odd_places >> last) & 1) == 0;
        store_chunk(out, v, span, odd_places, previous, alternating_v);
        previous = odd_places;
    });
    state.odd = odd;
    return n;
}

MORVEL_INLINE size_t alternating_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    if (m == mode::lines) return alternating_ends<mode::lines>(in, out, n, state);
    if (m == mode::whole) return alternating_ends<mode::whole>(in, out, n, state);
    per_byte<alternating_v>(in, out, n, state.odd);
    state.odd = state.odd != (n % 2 == 1);
    return n;
}
