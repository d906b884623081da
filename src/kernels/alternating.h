// Alternating: even positions lowered, odd ones raised.

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

// Alternating where texts end inside the span (a NUL, and by lines a
// newline): the byte after an end starts a text. A byte stands at an odd
// position when its place i in the chunk and the place where its text
// started differ in parity. Per chunk, with the ends as bits: adding 1 at
// the place after each end at an even place (and at place 0 when the
// chunk's first byte stands at an odd position) to the bytes that are no
// end sends a carry across the run of bytes that follows, into the next
// end; the sum xor the bytes that are no end marks those runs, each with
// its end: the bytes whose text started at an odd place. Their carry out of
// the chunk is the position of the next chunk's first byte, which waits on
// this chunk's own only when the chunk holds no end at all.
template <mode m>
inline size_t alternating_ends(const byte* in, byte* out, size_t n, carry& state) {
    uint64_t odd = state.odd ? 1 : 0;  // the chunk's first new byte stands at an odd position
    uint64_t previous = 0;
    for_each_chunk(n, [&](const chunk_span& span, size_t) {
        vec v[4];
        for (int k = 0; k < span.blocks; ++k) v[k] = load(in + span.base + span.offset[k]);
        const uint64_t ends = chunk_bits_of(v, span, [](vec x) { return text_end_bits<m>(x); });
        const uint64_t others = ~ends;
        const uint64_t sum = others + ((ends & even_bits) << 1);
        const uint64_t odd_places = ((sum + odd) ^ others) ^ odd_bits;
        // A chunk's bits past its new bytes are no end, so the byte after
        // its last new byte at place w stands where bit w says; at the
        // chunk's end, where the carry out says: the top bit of a run that a
        // carry crossed, when that run does not end there, or in a chunk
        // with no end, the 1 at place 0. There is no branch on whether the
        // chunk holds an end: on lines of mixed lengths it would be
        // mispredicted often.
        const unsigned w = span.valid - span.skip;
        const uint64_t carried = (~sum & others) >> 63;
        odd = w < 64 ? (odd_places >> w) & 1 : carried | (odd & static_cast<uint64_t>(ends == 0));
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

constexpr size_t alternating_shortest = block;
