// Sentence: with L the letters and T the terminators of a chunk, adding T to
// the non-letters ~L sends a carry from each terminator across the
// non-letters that follow it; it lands in the first letter after them, which
// is the letter to raise. The carry into bit 0 is the pending capital, and the
// carry out of bit 63 is the pending capital of the next chunk. The end of a
// text (a NUL, and by lines a newline) sends a carry as a terminator does.
// The raised letters go back into the lanes before the chunk is stored.
template <mode m>
inline void sentence_chunks(const byte* in, byte* out, size_t n, carry& state) {
    bool pending = state.capital_pending;
    uint64_t previous = 0;  // the letters raised in the chunk before, bit k for its byte k
    for_each_chunk(n, [&](const chunk_span& span, size_t) {
        vec lowered_blocks[4];
        uint64_t letter_bits = 0, terminator_bits = 0;
        for (int k = 0; k < span.blocks; ++k) {
            const vec v = load(in + span.base + span.offset[k]);
            const vec letter = letters(v);
            lowered_blocks[k] = v_or(v, v_and(letter, splat(case_bit)));
            const vec ends = sentence_end_lanes<m>(v);
            letter_bits |= simd::bits(letter) << span.offset[k];
            terminator_bits |= simd::bits(ends) << span.offset[k];
        }
        const uint64_t raise = first_after(letter_bits >> span.skip, terminator_bits >> span.skip, pending);
        store_chunk(out, lowered_blocks, span, raise, previous, v_xor);
        previous = raise;
    });
    state.capital_pending = pending;
}

MORVEL_INLINE size_t sentence_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    return by_mode(m, [&](auto k) {
        sentence_chunks<k.value>(in, out, n, state);
        return n;
    });
}
