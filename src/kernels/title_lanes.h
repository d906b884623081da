// Title case in the lanes, for a tier whose masks cost several operations
// each to gather (NEON, WebAssembly). Each lane looks at its own byte and the three
// after it (what lies past the span counts as a separator). The minor words
// are found by look-ups by the low four bits of a letter, each checked by a
// look-up of the letter itself (minor_sets, minor_words.h):
// - a word of two letters is one exactly when the set of words whose first
//   letter is this lane's letter and the set of words whose second letter is
//   the next lane's letter meet. A set is a byte of bits, one bit for the
//   words of each first letter, so the two sets meet exactly at the words;
//   bit 7 of a first letter's set stands for the word of that one letter;
// - no two words of three letters share their first letter, so the first
//   letter looks up the second and third letter that its word must have.
// One block: v the bytes, before the byte before each lane, x1 to x3 the
// bytes 1 to 3 after it (a separator past the span); `first` the mask of the
// lanes that start a first word, which is raised even when it is minor. The
// end of a text ends a word as a separator does.
template <mode m, class S = simd>
inline vec title_v(vec v, vec before, vec x1, vec x2, vec x3, const minor_lookup& t, vec first_words) {
    const vec bit = letter_case_bit(v);
    const vec start = v_and(title_end_lanes<m>(before), bit);
    const minor_lanes w = minor_word_lanes<S>(v, x1, x2, t);
    const vec one = S::negative(w.first);  // bit 7: the word of one letter
    const vec two = v_and(w.first, w.second);
    const vec three = w.three;
    const vec minor = v_or(v_or(v_and(one, title_end_lanes<m>(x1)), v_and(two, title_end_lanes<m>(x2))),
                           v_and(three, title_end_lanes<m>(x3)));
    const vec raise = v_and(start, v_or(S::eq(minor, splat(0)), first_words));
    return v_xor(v_or(v, bit), raise);  // lowered, then the starts of other words raised
}

// The text in blocks, in order; the last block may overlap the one before
// it. Where texts end inside the span (a NUL, and by lines a newline), the
// first word start after each end (and after the span's start, while no word
// has started) is raised even when it is minor: each block finds its own
// from the masks of its word starts and text ends, with a carry from the
// block before, and a block that overlaps the one before takes that block's
// for the lanes they share. In a text with no NUL, the first word is found
// once at the end.
template <mode m, class S = simd>
inline void title_lanes(const byte* in, byte* out, size_t n, carry& state) {
    constexpr bool ends = m != mode::nul_free;
    const minor_lookup t = load_minor_lookup();
    const byte before_text = before_span(state.after_title_separator);
    bool pending = state.first_word;
    uint64_t previous_first = 0;  // the first-word lanes of the block before
    size_t done = 0;              // the bytes of the blocks before
    const auto convert_block = [&](size_t at, vec v, vec before, vec x1, vec x2, vec x3) {
        vec first = splat(0);
        if constexpr (ends) {
            const unsigned skip = static_cast<unsigned>(done - at);
            const uint64_t starts =
                (S::bits(title_end_lanes<m>(before)) & ~S::bits(title_end_lanes<m>(v))) >> skip;
            const uint64_t newlines = S::bits(text_end_lanes<m>(v)) >> skip;
            const uint64_t own = first_after(starts, newlines, pending);
            const uint64_t all = with_overlap(own, skip, previous_first, static_cast<unsigned>(block));
            first = S::from_bits(all);
            previous_first = all;
            done = at + block;
        }
        store(out + at, title_v<m, S>(v, before, x1, x2, x3, t, first));
    };
    // A block whose lanes look past the span: the last block takes the bytes
    // after it from its own lanes, with separators moved in past the end; any
    // other such block is stored before the last one, which stores again
    // every lane that looked past the end.
    const auto edge_block = [&](size_t at) {
        const vec v = load(in + at);
        const vec before = at == 0 ? S::shift_in(v, before_text) : load(in + at - 1);
        vec x1, x2, x3;
        if (at + block == n) {
            x1 = S::shift_down(v, ' ');
            x2 = S::shift_down(x1, ' ');
            x3 = S::shift_down(x2, ' ');
        } else {
            // Lanes that look past the span here are stored again by the
            // last block; the loads stop at the span's end.
            x1 = load(in + at + 1);
            x2 = at + block + 2 <= n ? load(in + at + 2) : S::shift_down(x1, ' ');
            x3 = at + block + 3 <= n ? load(in + at + 3) : S::shift_down(x2, ' ');
        }
        convert_block(at, v, before, x1, x2, x3);
    };
    edge_block(0);
    size_t at = block;
    if constexpr (!ends && has_letter_codes<S>::value) at = title_codes<S>(in, out, n, at);
    for (; at + block + 3 <= n; at += block) {
        const byte* p = in + at;
        convert_block(at, load(p), load(p - 1), load(p + 1), load(p + 2), load(p + 3));
    }
    if (at < n) {
        if (at + block < n) edge_block(at);
        edge_block(n - block);
    }
    if constexpr (ends) {
        state.first_word = pending;
    } else if (state.first_word) {
        const size_t first = first_word_start(in, n);
        if (first < n) {
            out[first] = raised(out[first]);
            state.first_word = false;
        }
    }
    state.after_title_separator = ends_title_word(in[n - 1], m);
}
