// Title case in the lanes, for a text with no NUL, on a tier that has the
// operations of letter codes (has_letter_codes below) and whose table
// look-ups cost more than its other operations (WebAssembly's swizzle, which
// engines compile with a saturating add before each byte shuffle). Each letter
// that a minor word holds gets a code of its own from 1 to 15, and every other
// byte 0, by two look-ups; the groups that a first and a second letter stand
// in, and the two letters after the first that a word of three letters has,
// are then one look-up each by the code, with no compare to check them. Each
// block's codes and separators are made once and, for the lanes one to three
// bytes on, moved in from the next block's, which the loop has made already.
//
// The codes and the sets are minor_codes (minor_words.h).

template <class S, class = void>
struct has_letter_codes : std::false_type {};
template <class S>
struct has_letter_codes<
    S, std::void_t<decltype(static_cast<void>(S::look_up_below_16(typename S::vec{}, typename S::vec{})))>>
    : std::true_type {};


struct minor_code_tables {
    vec low, high, first, second, three;
};

template <class S>
inline minor_code_tables load_minor_code_tables() {
    const minor_code_sets& m = minor_codes;
    return {S::table(m.low), S::table(m.high), S::table(m.first), S::table(m.second), S::table(m.three)};
}

// Each lane's code: each look-up gives 0 for an index of 16 or more, so each
// of the two finds only its own sixteen bytes.
template <class S>
inline vec letter_codes(vec v, const minor_code_tables& t) {
    const vec folded = v_or(v, splat(case_bit));
    return v_or(S::look_up_below_16(t.low, S::sub(folded, splat(0x60))),
                S::look_up_below_16(t.high, S::sub(folded, splat(0x70))));
}

// The title separators by compares, which take fewer operations here than
// the look-up of title_end_lanes: the space by an equality, and the tab and
// the newline as the two bytes whose rounded half is 5, which leaves one
// constant fewer for the engine to hold than a range would.
constexpr bool title_separators_are_tab_newline_space() {
    for (unsigned c = 0; c < 256; ++c)
        if (title_separators.has(static_cast<byte>(c)) != (c == '\t' || c == '\n' || c == ' ')) return false;
    return true;
}
static_assert(title_separators_are_tab_newline_space(), "the compares find the title separators");
template <class S = simd>
inline vec title_separator_compares(vec v) { return v_or(eq(v, ' '), S::eq(S::average(v, splat(0)), splat(5))); }

// Blocks from `at` (block <= at) while the block after each lies in the
// span; returns where it stopped, for title_lanes to go on from. Like
// title_lanes without text ends, it leaves every minor word small; the
// first word is raised after. From one block to the next only the codes,
// the codes moved to the high four bits and the separators are kept, which
// engines hold in registers; the look-ups by the codes one and two lanes on
// take them moved in from the next block. A lane starts a minor word when
// its letter is one alone and a separator follows, or its set of groups and
// the next letter's meet and a separator follows that, or the two letters
// after it are those its word of three letters has (the codes one and two
// lanes on side by side, one compare) and a separator follows them.
template <class S>
inline size_t title_codes(const byte* in, byte* out, size_t n, size_t at) {
    if (at + 2 * block > n) return at;
    const minor_code_tables t = load_minor_code_tables<S>();
    vec separators_before = title_separator_compares<S>(load(in + at - block));
    vec separators = title_separator_compares<S>(load(in + at));
    vec codes = letter_codes<S>(load(in + at), t);
    vec high_codes = S::nibble_up(codes);
    // Two blocks a pass: V8 checks for an interrupt and reloads from its
    // stack what it keeps there at the top of every pass.
#if defined(__clang__)
#pragma clang loop unroll_count(2)
#endif
    for (; at + 2 * block <= n; at += block) {
        const vec next = load(in + at + block);
        const vec next_separators = title_separator_compares<S>(next);
        const vec next_codes = letter_codes<S>(next, t);
        const vec next_high_codes = S::nibble_up(next_codes);
        const vec codes1 = S::template concat_down<1>(codes, next_codes);
        const vec following = v_or(codes1, S::template concat_down<2>(high_codes, next_high_codes));
        const vec end1 = S::template concat_down<1>(separators, next_separators);
        const vec end2 = S::template concat_down<2>(separators, next_separators);
        const vec end3 = S::template concat_down<3>(separators, next_separators);
        const vec two = v_and(S::look_up(t.second, codes1), end2);
        const vec three = v_and(S::eq(S::look_up(t.three, codes), following), end3);
        // The word of one letter in bit 7 and the word of three in bit 6:
        // a mask averaged with 0 is its bit 7, and averaged again with
        // another mask moves that to bit 6 beside the other's bit 7.
        const vec ends = S::average(end1, S::average(three, splat(0)));
        const vec minor = v_and(S::look_up(t.first, codes), v_or(two, ends));
        const vec v = load(in + at);
        const vec bit = letter_case_bit(v);
        const vec before = S::template concat_down<block - 1>(separators_before, separators);
        const vec raise = v_and(v_and(before, bit), S::eq(minor, splat(0)));
        store(out + at, v_xor(v_or(v, bit), raise));  // lowered, then the starts of other words raised
        separators_before = separators;
        separators = next_separators;
        codes = next_codes;
        high_codes = next_high_codes;
    }
    return at;
}
