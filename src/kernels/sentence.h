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

// On a tier that loads a chunk as four vectors (has_four_lanes, common.h)
// the masks of a whole chunk are one 64-bit word each, in the bytes' order.
// A chunk is converted in two halves, its lanes and their masks, then the
// carry and the store, and the loop runs the first half of each chunk before
// the second of the one before: from its load to its store a chunk's path is
// long (two moves between the vector and the general registers), and in one
// piece it would fill the CPU's window of instructions in flight.
struct sentence_lanes {
    vec lowered[4];
    uint64_t letters, ends;
};

template <mode m, class S = simd>
MORVEL_INLINE sentence_lanes sentence_four(const byte* in) {
    vec v[4], letter[4], ends[4];
    S::load4(in, v[0], v[1], v[2], v[3]);
    // By hand: GCC at -O2 keeps a loop over the four.
    letter[0] = letters(v[0]), letter[1] = letters(v[1]), letter[2] = letters(v[2]), letter[3] = letters(v[3]);
    ends[0] = sentence_end_lanes<m>(v[0]), ends[1] = sentence_end_lanes<m>(v[1]);
    ends[2] = sentence_end_lanes<m>(v[2]), ends[3] = sentence_end_lanes<m>(v[3]);
    sentence_lanes c;
    c.lowered[0] = v_or(v[0], v_and(letter[0], splat(case_bit)));
    c.lowered[1] = v_or(v[1], v_and(letter[1], splat(case_bit)));
    c.lowered[2] = v_or(v[2], v_and(letter[2], splat(case_bit)));
    c.lowered[3] = v_or(v[3], v_and(letter[3], splat(case_bit)));
    c.letters = S::bits4(letter);
    c.ends = S::bits4(ends);
    return c;
}

// The chunk at out, whose first `skip` bytes the chunk before stored.
template <class S = simd>
MORVEL_INLINE void sentence_four_store(sentence_lanes& c, byte* out, unsigned skip, bool& pending,
                                       uint64_t& previous) {
    const uint64_t raise = first_after(c.letters >> skip, c.ends >> skip, pending);
    vec bit[4];
    S::case_bits4(with_overlap(raise, skip, previous, 64), bit);
    S::store4(out, v_xor(c.lowered[0], bit[0]), v_xor(c.lowered[1], bit[1]), v_xor(c.lowered[2], bit[2]),
              v_xor(c.lowered[3], bit[3]));
    previous = raise;
}

// A span of 64 bytes or more: whole chunks, the last overlapping the one
// before.
template <mode m>
MORVEL_INLINE void sentence_fours(const byte* in, byte* out, size_t n, bool& pending) {
    uint64_t previous = 0;
    sentence_lanes c = sentence_four<m>(in);
    size_t done = 0;
    for (; done + 128 <= n; done += 64) {
        sentence_lanes next = sentence_four<m>(in + done + 64);
        sentence_four_store(c, out + done, 0, pending, previous);
        c = next;
    }
    sentence_four_store(c, out + done, 0, pending, previous);
    done += 64;
    if (done < n) {
        c = sentence_four<m>(in + n - 64);
        sentence_four_store(c, out + n - 64, static_cast<unsigned>(done - (n - 64)), pending, previous);
    }
}

// A span shorter than a chunk is one chunk whose blocks are all there: one
// or two blocks (the second overlapping the first), or chunk_blocks of them
// at min(block * k, n - block), the last overlapping the one before.
template <mode m, class S = simd, if_no_masks<S> = 0>
inline void sentence_chunks(const byte* in, byte* out, size_t n, carry& state) {
    bool pending = state.capital_pending;
    if constexpr (has_four_lanes<simd>::value) {
        if (n >= 64) {
            sentence_fours<m>(in, out, n, pending);
            state.capital_pending = pending;
            return;
        }
    }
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
