// Alternating: even positions lowered, odd ones raised.

// odd holds 0x20 in the lanes at odd text positions. A letter changes case
// where it is a capital at an even position or a small letter at an odd one:
// one range test whose first byte is 'A' in the even lanes and 'a' in the odd
// ones. In a span's loop `odd` stays the same, and so does that bound, which
// the loop then computes once: four operations a block, as lower's.
inline vec alternating_v(vec v, vec odd) {
    return v_xor(v, v_and(simd::in_range(v, v_xor(splat('A'), odd), 26), splat(case_bit)));
}

// The same for a chunk where texts end, whose case bits change from block to
// block: the capitals among the bytes with those bits flipped are the letters
// that change. A tier with a byte select takes instead each letter's small
// form with the case bit flipped at odd positions, and every other byte as it
// is (docs/performance.md, "What binds each style").
template <class S>
inline vec alternating_in_chunk(vec v, vec odd) {
    if constexpr (has_select<S>::value) {
        const vec folded = v_or(v, splat(case_bit));
        return S::select(S::in_range(folded, 'a', 26), v_xor(folded, odd), v);
    } else {
        return v_xor(v, case_bit_in_range(v_xor(v, odd), 'A', 26));
    }
}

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
//
// The odd places of a chunk of w <= 64 new bytes whose ends are `ends`
// (none at bit w or above), its first byte at an odd position when odd is 1;
// odd becomes that of the byte after them.
inline uint64_t odd_places_of(uint64_t ends, uint64_t& odd, unsigned w) {
    // The sum's complement: ~(~ends + moved + odd) is ends - moved - odd.
    const uint64_t moved = (ends & even_bits) << 1;
    const uint64_t uncrossed = ends - moved - odd;
    const uint64_t odd_places = uncrossed ^ ends ^ odd_bits;
    // The bits past the new bytes are no end, so the byte after them
    // stands where bit w says; past a whole chunk, where the carry out of
    // the sum says: the top bit of a run that a carry crossed, when that run
    // does not end there. (Only the carry in at place 0 waits on the chunk
    // before; it reaches the top only in a chunk with no end.)
    odd = w < 64 ? (odd_places >> w) & 1 : (uncrossed & ~ends) >> 63;
    return odd_places;
}

// With mask registers a chunk is one block, whose letters are lowered and
// those at odd places raised under masks; the span's last bytes, fewer than
// a block, are loaded and stored by their lanes alone.
template <mode m, class S = simd, if_masks<S> = 0>
inline size_t alternating_ends(const byte* in, byte* out, size_t n, carry& state) {
    uint64_t odd = state.odd ? 1 : 0;
    const auto convert = [&](vec v, unsigned w) {
        const uint64_t odd_places = odd_places_of(text_end_bits<m>(v) & low_bits(w), odd, w);
        const vec folded = v_or(v, splat(case_bit));
        const uint64_t letters = letter_bits<S>(folded);
        return S::recase(v, folded, letters, letters & odd_places);
    };
    size_t p = 0;
    // In whole mode four blocks at a time are tested for a NUL on the side
    // (their least byte), and four with none are converted as a text with no
    // end, whose 256 lanes keep the phase of the first; so the span needs no
    // scan before it. One block at a time, the test's branch went the other
    // way at every other block of text with short NUL-ended lines.
    if constexpr (m == mode::whole) {
        const vec even_start = simd::odd_lanes(), odd_start = v_xor(even_start, splat(case_bit));
        for (; p + 4 * block <= n; p += 4 * block) {
            const vec a = load(in + p), b = load(in + p + block), c = load(in + p + 2 * block),
                      d = load(in + p + 3 * block);
            if (S::eq_bits(S::least(S::least(a, b), S::least(c, d)), splat(0)) == 0) {
                const vec phase = odd != 0 ? odd_start : even_start;
                store(out + p, alternating_v(a, phase));
                store(out + p + block, alternating_v(b, phase));
                store(out + p + 2 * block, alternating_v(c, phase));
                store(out + p + 3 * block, alternating_v(d, phase));
            } else {
                store(out + p, convert(a, 64));
                store(out + p + block, convert(b, 64));
                store(out + p + 2 * block, convert(c, 64));
                store(out + p + 3 * block, convert(d, 64));
            }
        }
    }
    for (; p + block <= n; p += block) store(out + p, convert(load(in + p), 64));
    if (p < n) {
        const unsigned left = static_cast<unsigned>(n - p);
        S::store_first(out + p, convert(S::load_first(in + p, left), left), left);
    }
    state.odd = odd != 0;
    return n;
}
template <mode m, class S = simd, if_no_masks<S> = 0>
inline size_t alternating_ends(const byte* in, byte* out, size_t n, carry& state) {
    uint64_t odd = state.odd ? 1 : 0;
    uint64_t previous = 0;
    for_each_chunk(n, [&](const chunk_span& span, size_t) {
        vec v[4];
        for (int k = 0; k < span.blocks; ++k) v[k] = load(in + span.base + span.offset[k]);
        const uint64_t ends = chunk_bits_of(v, span, [](vec x) { return text_end_bits<m>(x); });
        const uint64_t odd_places = odd_places_of(ends, odd, span.valid - span.skip);
        store_chunk(out, v, span, odd_places, previous, alternating_in_chunk<simd>);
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

// With mask registers the form finds the NULs itself (four blocks at a time,
// above) at less cost than a scan before it. Without, it takes the ends'
// parities across every chunk, which costs more than the scan and the form
// for a text with no NUL (on a Zen 5, 512 MiB of prose in 256 KiB spans: 13.8
// ms against 7.7 with the scan, AVX2 tier), so every span is scanned first.
constexpr size_t alternating_finds_nuls_from = has_mask_registers<simd>::value ? 0 : no_length;
