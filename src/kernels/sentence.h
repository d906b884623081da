// Sentence: with L the letters and T the terminators of a chunk, adding T to
// the non-letters ~L sends a carry from each terminator across the
// non-letters that follow it; it lands in the first letter after them, which
// is the letter to raise. The carry into bit 0 is the pending capital, and the
// carry out of bit 63 is the pending capital of the next chunk. The end of a
// text (a NUL, and by lines a newline) sends a carry as a terminator does.
// The raised letters go back into the lanes before the chunk is stored.
// With mask registers a chunk is one block, whose masks stay bits from the
// compares to the store; the span's last bytes, fewer than a block, are
// loaded and stored by their lanes alone.
template <mode m, class S = simd, if_masks<S> = 0>
inline void sentence_chunks(const byte* in, byte* out, size_t n, carry& state) {
    static constexpr byte_table64 sentence_ends = table64_of(with_text_ends(terminators, m));
    static_assert(sentence_ends.exact, "NUL, newline and the terminators differ in their low six bits");
    const vec ends = S::table64(sentence_ends.entry);
    bool pending = state.capital_pending;
    const auto convert = [&](vec v, uint64_t lanes) {
        const vec folded = v_or(v, splat(case_bit));
        const uint64_t letters = letter_bits<S>(folded);
        const uint64_t raise = first_after(letters, in_set_bits<S>(v, ends) & lanes, pending);
        return S::recase(v, folded, letters, raise);
    };
    size_t p = 0;
    for (; p + block <= n; p += block) store(out + p, convert(load(in + p), ~uint64_t{0}));
    if (p < n) {
        const size_t left = n - p;
        S::store_first(out + p, convert(S::load_first(in + p, left), low_bits(static_cast<unsigned>(left))), left);
    }
    state.capital_pending = pending;
}

// One chunk, of `blocks` blocks where that is not 0, else of span.blocks;
// `previous` holds the letters raised in the chunk before, bit k for its
// byte k, and becomes this chunk's.
template <mode m, int blocks = 0>
MORVEL_INLINE void sentence_chunk(const byte* in, byte* out, const chunk_span& span, bool& pending,
                                  uint64_t& previous) {
    const int count = blocks != 0 ? blocks : span.blocks;
    vec lowered_blocks[4];
    uint64_t letter_bits = 0, terminator_bits = 0;
    for (int k = 0; k < count; ++k) {
        const vec v = load(in + span.base + span.offset[k]);
        const vec letter = letters(v);
        lowered_blocks[k] = v_or(v, v_and(letter, splat(case_bit)));
        const vec ends = sentence_end_lanes<m>(v);
        letter_bits |= simd::bits(letter) << span.offset[k];
        terminator_bits |= simd::bits(ends) << span.offset[k];
    }
    const uint64_t raise = first_after(letter_bits >> span.skip, terminator_bits >> span.skip, pending);
    if constexpr (blocks != 0) {
        for (int k = 0; k < count; ++k)
            store(out + span.base + span.offset[k],
                  v_xor(lowered_blocks[k], v_and(simd::from_bits(raise >> span.offset[k]), splat(case_bit))));
    } else {
        store_chunk(out, lowered_blocks, span, raise, previous, v_xor);
    }
    previous = raise;
}

// A span shorter than a chunk is one chunk whose blocks are all there: one
// or two blocks (the second overlapping the first), or chunk_blocks of them
// at min(block * k, n - block), the last overlapping the one before.
template <mode m, class S = simd, if_no_masks<S> = 0>
inline void sentence_chunks(const byte* in, byte* out, size_t n, carry& state) {
    bool pending = state.capital_pending;
    uint64_t previous = 0;
    if (n == block) {
        sentence_chunk<m, 1>(in, out, chunk_span{0, {0, 0, 0, 0}, 1, 0, static_cast<unsigned>(n)}, pending, previous);
    } else if (n <= 2 * block && block < 64) {
        sentence_chunk<m, 2>(in, out, chunk_span{0, {0, n - block, 0, 0}, 2, 0, static_cast<unsigned>(n)}, pending,
                             previous);
    } else if (n < 64) {
        chunk_span span{0, {0, 0, 0, 0}, chunk_blocks, 0, static_cast<unsigned>(n)};
        for (int k = 0; k < chunk_blocks; ++k) span.offset[k] = block * k < n - block ? block * k : n - block;
        sentence_chunk<m, chunk_blocks>(in, out, span, pending, previous);
    } else {
        for_each_chunk(n, [&](const chunk_span& span, size_t) { sentence_chunk<m>(in, out, span, pending, previous); });
    }
    state.capital_pending = pending;
}

MORVEL_INLINE size_t sentence_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    return by_mode(m, [&](auto k) {
        sentence_chunks<k.value>(in, out, n, state);
        return n;
    });
}

// With mask registers the last bytes are loaded by their lanes, so any span
// will do; without, a chunk's blocks need a block of the span.
constexpr size_t sentence_shortest = has_mask_registers<simd>::value ? 1 : block;
