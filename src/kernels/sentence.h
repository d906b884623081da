// Sentence: with L the letters and T the terminators of a chunk, adding T to
// the non-letters ~L sends a carry from each terminator across the
// non-letters that follow it; it lands in the first letter after them, which
// is the letter to raise. The carry into bit 0 is the pending capital, and the
// carry out of bit 63 is the pending capital of the next chunk. The end of a
// text (a NUL, and by lines a newline) sends a carry as a terminator does.
// The raised letters go back into the lanes before the chunk is stored.

// first_after, by one add with carry where the tier has it (add_carry): the
// carry from chunk to chunk is then one instruction where first_after's two
// carries take four. (The AVX2 tier's title chunks, whose carry is not what
// binds them, measured slower with it.)
template <class S = simd>
MORVEL_INLINE uint64_t sentence_raised(uint64_t letters, uint64_t ends, bool& pending) {
    if constexpr (has_add_carry<S>::value) {
        uint64_t total;
        pending = S::add_carry(~letters, ends, pending, total);
        return total & letters;
    } else {
        return first_after(letters, ends, pending);
    }
}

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
        const uint64_t raise = sentence_raised<S>(letters, in_set_bits<S>(v, ends) & lanes, pending);
        return S::recase(v, folded, letters, raise);
    };
    size_t p = 0;
    if constexpr (has_add_carry<S>::value) {
        // Two blocks a turn, whose sums carry from one to the next by two
        // adds with carry: the carry from block to block, the loop's one
        // chain, then costs one instruction a block.
        for (; p + 2 * block <= n; p += 2 * block) {
            const vec v0 = load(in + p), v1 = load(in + p + block);
            const vec folded0 = v_or(v0, splat(case_bit)), folded1 = v_or(v1, splat(case_bit));
            const uint64_t letters0 = letter_bits<S>(folded0), letters1 = letter_bits<S>(folded1);
            uint64_t total0, total1;
            const bool between = S::add_carry(~letters0, in_set_bits<S>(v0, ends), pending, total0);
            pending = S::add_carry(~letters1, in_set_bits<S>(v1, ends), between, total1);
            store(out + p, S::recase(v0, folded0, letters0, total0 & letters0));
            store(out + p + block, S::recase(v1, folded1, letters1, total1 & letters1));
        }
    }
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

// Whether the tier makes each whole chunk's masks while the chunk before it
// is raised and stored (its trait's sentence_ahead). A chunk's masks wait on
// its loads, its raised letters on the masks and the chunk before's carry,
// and its stores on the raised letters: a chain of some forty cycles, of
// which a CPU keeps too few chunks in flight to hide it. Made a chunk ahead,
// the masks are ready when the carry reaches them.
template <class S, class = void>
struct sentence_ahead : std::false_type {};
template <class S>
struct sentence_ahead<S, std::void_t<decltype(S::sentence_ahead)>> : std::bool_constant<S::sentence_ahead> {};

// v with the lanes of `letter` lowered: by the byte select where the tier
// has one, one instruction in place of two.
template <class S = simd>
MORVEL_INLINE vec lowered_letters(vec v, vec letter) {
    if constexpr (has_select<S>::value) {
        return S::select(letter, v_or(v, splat(case_bit)), v);
    } else {
        return v_or(v, v_and(letter, splat(case_bit)));
    }
}

// A whole chunk's lowered blocks and its masks, bit k for byte k.
struct sentence_masks {
    vec lowered[chunk_blocks];
    uint64_t letters, ends;
};

template <mode m>
MORVEL_INLINE sentence_masks sentence_masks_at(const byte* in) {
    sentence_masks c;
    c.letters = c.ends = 0;
    for (int k = 0; k < chunk_blocks; ++k) {
        const vec v = load(in + block * k);
        const vec letter = letters(v);
        c.lowered[k] = lowered_letters(v, letter);
        c.letters |= simd::bits(letter) << (block * k);
        c.ends |= simd::bits(sentence_end_lanes<m>(v)) << (block * k);
    }
    return c;
}

// The chunk raised and stored; `previous` becomes its raised letters.
template <mode m>
MORVEL_INLINE void sentence_store(byte* out, const sentence_masks& c, bool& pending, uint64_t& previous) {
    const uint64_t raise = sentence_raised(c.letters, c.ends, pending);
    vec bit[chunk_blocks];
    chunk_case_bits(raise, whole_chunk_at(0, 0), bit);
    for (int k = 0; k < chunk_blocks; ++k) store(out + block * k, v_xor(c.lowered[k], bit[k]));
    previous = raise;
}

// The whole chunks of in[0, n) from `done` (n - done >= 64), each chunk's
// masks made while the chunk before is raised and stored, two chunks a turn
// so that no chunk's lanes are copied from one variable to another (GCC
// copies such a copy through the stack); `done` becomes the end of the last.
template <mode m>
MORVEL_INLINE void sentence_overlapped(const byte* in, byte* out, size_t n, size_t& done, bool& pending,
                                       uint64_t& previous) {
    sentence_masks a = sentence_masks_at<m>(in + done);
    for (; done + 192 <= n; done += 128) {
        const sentence_masks b = sentence_masks_at<m>(in + done + 64);
        sentence_store<m>(out + done, a, pending, previous);
        a = sentence_masks_at<m>(in + done + 128);
        sentence_store<m>(out + done + 64, b, pending, previous);
    }
    if (done + 128 <= n) {
        const sentence_masks b = sentence_masks_at<m>(in + done + 64);
        sentence_store<m>(out + done, a, pending, previous);
        sentence_store<m>(out + done + 64, b, pending, previous);
        done += 128;
    } else {
        sentence_store<m>(out + done, a, pending, previous);
        done += 64;
    }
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

// A span of 64 bytes or more on a tier with four lanes a chunk, and of more
// than 64 on one that makes the masks ahead, is its whole chunks and then
// the last one, which overlaps them. A span shorter than a chunk is one
// chunk whose blocks are all there: one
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
    if constexpr (sentence_ahead<S>::value) {
        if (n > 64) {
            size_t done = 0;
            sentence_overlapped<m>(in, out, n, done, pending, previous);
            if (done < n) sentence_chunk<m>(in, out, last_chunk(n, done), pending, previous);
            state.capital_pending = pending;
            return;
        }
    }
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

// The NULs are one more entry in the form's tables of the bytes it looks
// for, which costs less than any scan before it: no span is scanned.
constexpr size_t sentence_finds_nuls_from = 0;
