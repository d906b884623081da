// Capitalized: a letter is raised when the byte before it is a separator (or
// it starts the text). The byte before each lane comes from reloading the
// block one byte earlier; the span's first block shifts in a byte that stands
// for what came before the span. A newline separates words, so lines change
// nothing; the end of a text (a NUL) ends a word as a separator does.
template <mode m, class S = simd, if_masks<S> = 0>
inline vec capitalized_v(vec v, vec before) {
    static constexpr byte_table64 word_ends = table64_of(with_text_ends(word_separators, m));
    static_assert(word_ends.exact, "NUL and the separators differ in their low six bits");
    const vec folded = v_or(v, splat(case_bit));
    const uint64_t letters = letter_bits<S>(folded);
    const vec entries = S::look_up64(S::table64(word_ends.entry), before);
    return S::recase(v, folded, letters, S::eq_bits_in(letters, entries, before));
}
// Without, a letter changes case where it is a capital inside a word or a
// small letter after a separator: the capitals among the bytes whose case bit
// is flipped after a separator. One range test, and no letter test of its own.
template <mode m, class S = simd, if_no_masks<S> = 0>
inline vec capitalized_v(vec v, vec before) {
    const vec after_end = v_and(word_end_lanes<m>(before), splat(case_bit));
    return v_xor(v, case_bit_in_range(v_xor(v, after_end), 'A', 26));
}

// With mask registers the bytes before a block's lanes come from the block
// and the one before it, which are in registers (a load one byte back would
// cross a line of the cache wherever the block does not); the span's last
// bytes, fewer than a block, are loaded and stored by their lanes alone.
template <mode m, class S = simd, if_masks<S> = 0>
MORVEL_INLINE void capitalized_form(const byte* in, byte* out, size_t n, carry& state) {
    vec before = splat(before_span(state.after_separator));
    size_t p = 0;
    for (; p + block <= n; p += block) {
        const vec v = load(in + p);
        store(out + p, capitalized_v<m>(v, S::one_back(before, v)));
        before = v;
    }
    if (p < n) {
        const vec v = S::load_first(in + p, n - p);
        S::store_first(out + p, capitalized_v<m>(v, S::one_back(before, v)), n - p);
    }
    state.after_separator = is_word_separator(in[n - 1]) || ends_text(in[n - 1], m);
}
template <mode m, class S = simd, if_no_masks<S> = 0>
MORVEL_INLINE void capitalized_form(const byte* in, byte* out, size_t n, carry& state) {
    const vec first = load(in);
    store(out, capitalized_v<m>(first, simd::shift_in(first, before_span(state.after_separator))));
    // Four blocks a group: eight, with their second loads and separator
    // tests, left the SSE2 tier short of registers (a tenth slower).
    store_blocks<4>(out, n, block, false,
                    [in](size_t at, vec) { return capitalized_v<m>(load(in + at), load(in + at - 1)); });
    state.after_separator = is_word_separator(in[n - 1]) || ends_text(in[n - 1], m);
}

// Each mode's form called by name rather than through by_mode's lambda,
// which GCC left out of line in the SSE2 unit (a call and a closure on the
// stack for every text, as much as a 16-byte text's conversion).
MORVEL_INLINE size_t capitalized_span(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    switch (m) {
        case mode::lines: capitalized_form<mode::lines>(in, out, n, state); break;
        case mode::nul_free: capitalized_form<mode::nul_free>(in, out, n, state); break;
        default: capitalized_form<mode::whole>(in, out, n, state); break;
    }
    return n;
}

// With mask registers the last bytes are loaded by their lanes, so any span
// will do; without, the first block is loaded whole.
constexpr size_t capitalized_shortest = has_mask_registers<simd>::value ? 1 : block;

// Finding the NULs costs the form one entry of its table of separators (one
// more comparison a block without mask registers), less than any scan before
// it: no span is scanned.
constexpr size_t capitalized_finds_nuls_from = 0;
