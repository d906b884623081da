// Title case on a tier without mask registers, over chunks of 64 bytes whose
// facts are 64-bit masks in general registers (bit k for byte k of the
// chunk): the ends of words, the letters, and the lanes that start a minor
// word. A chunk's word starts, first words and the letters to raise are then
// mask arithmetic, and the case bits go back into the lanes once, before the
// store. What lies past the span counts as an end of a word (title_cut).
//
// The minor words are found where a word start's word ends one to three
// bytes on. A tier with 16-entry table look-ups looks them up in every lane
// (minor_sets, minor_words.h): each lane's byte and the two after it, loaded
// one and two bytes on, look up what words they may be part of, and the
// masks of the ends one to three bytes on say which of them a lane's word
// is. A tier without looks up the few short words of a chunk one by one, by
// their bytes packed into an integer (minor_word_hash), in two loops: the
// words of one letter, and those of two or three, a word of two with the
// byte that ends it. A tier that loads a chunk as four vectors finds them by
// pair codes (title_four below).

struct minor_lookup {
    vec first_letter, first, second_letter, second, three_letter, next2, next3;
};

template <class S = simd>
inline minor_lookup load_minor_lookup() {
    if constexpr (has_look_up<S>::value) {
        const minor_sets& m = minor_letter_sets;
        return {S::table(m.first_letter), S::table(m.first),        S::table(m.second_letter),
                S::table(m.second),       S::table(m.three_letter), S::table(m.next2),
                S::table(m.next3)};
    } else {
        const vec none = splat(0);
        return {none, none, none, none, none, none, none};
    }
}

// The look-ups of one block, v its bytes and x1, x2 the bytes one and two
// on. Setting the case bit folds a letter of either case onto the small one,
// and no other byte onto a letter; a look-up whose letter differs from the
// folded byte finds nothing. `first` holds the sets of the words whose first
// letter a lane holds (bit 7: the word of that one letter) and `second` those
// whose second letter the next lane holds, so that the two meet exactly at a
// word of two letters; `three` is the mask of the lanes that start a word of
// three letters.
struct minor_lanes {
    vec first, second, three;
};

template <class S = simd>
inline minor_lanes minor_word_lanes(vec v, vec x1, vec x2, const minor_lookup& t) {
    const vec folded = v_or(v, splat(case_bit));
    const vec folded1 = v_or(x1, splat(case_bit));
    const vec folded2 = v_or(x2, splat(case_bit));
    const vec i0 = S::nibble_index(folded), i1 = S::nibble_index(folded1);
    return {v_and(S::look_up(t.first, i0), S::eq(S::look_up(t.first_letter, i0), folded)),
            v_and(S::look_up(t.second, i1), S::eq(S::look_up(t.second_letter, i1), folded1)),
            v_and(v_and(S::eq(S::look_up(t.three_letter, i0), folded), S::eq(S::look_up(t.next2, i0), folded1)),
                  S::eq(S::look_up(t.next3, i0), folded2))};
}

// The lanes of one block that start a minor word, given the masks of the
// ends one to three bytes on: by look-ups, from the block v and the blocks
// one and two bytes on.
template <class S = simd>
inline void minor_word_bits(vec v, vec x1, vec x2, const minor_lookup& t, uint64_t& one, uint64_t& two,
                            uint64_t& three) {
    const minor_lanes w = minor_word_lanes<S>(v, x1, x2, t);
    one = S::bits(S::negative(w.first));  // bit 7: the word of one letter
    two = ~S::bits(S::eq(v_and(w.first, w.second), splat(0))) & low_bits(block);
    three = S::bits(w.three);
}

// The four bytes from `at`; for a word within three bytes of the end of the
// span, the last four bytes of the span moved down to it (n >= 4), so that no
// byte past the span is read.
inline uint32_t packed_at(const byte* in, size_t n, size_t at) {
    const size_t from = at + 4 <= n ? at : n - 4;
    uint32_t packed;
    std::memcpy(&packed, in + from, 4);
    return packed >> (8 * (at - from));
}

inline bool is_letter(byte c) { return is_small(static_cast<byte>(c | case_bit)); }

// The ends of words among the bytes below 64 (every byte that ends one is),
// as bits of a map, for the three bytes after a chunk.
template <mode m>
constexpr uint64_t title_end_map() {
    uint64_t map = 0;
    for (unsigned c = 0; c < 64; ++c)
        if (ends_title_word(static_cast<byte>(c), m)) map |= uint64_t{1} << c;
    return map;
}
constexpr bool title_ends_below_64() {
    for (unsigned c = 64; c < 256; ++c)
        if (ends_title_word(static_cast<byte>(c), mode::lines)) return false;
    return true;
}
static_assert(title_ends_below_64(), "every byte that ends a title word is below 64");

// Without look-ups, with no branch (whether c is below 64 is a sign bit):
// that tier's loops over short words leave the branch predictor less room.
// The map is a constant of its own: clang evaluates a constexpr call in an
// expression at run time, a loop over 64 bytes for each byte it tests.
template <mode m>
inline uint64_t ends_title_word_bit(byte c) {
    constexpr uint64_t map = title_end_map<m>();
    if constexpr (has_look_up<simd>::value) {
        return c < 64 ? (map >> c) & 1 : 0;
    } else {
        const uint64_t below_64 = (uint64_t{c} - 64) >> 63;
        return (map >> (c & 63)) & below_64;
    }
}

// Of the words at the bits of `candidates` (from in[base]), each of whose
// bytes `keep` selects what the keys hold, the minor ones. Minor words are common, so
// their outcome is not a branch.
template <uint32_t keep, bool edge>
inline uint64_t minor_words_among(const byte* in, size_t n, size_t base, uint64_t candidates) {
    uint64_t minor = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
        const unsigned p = ctz64(candidates);
        uint32_t packed;
        if (!edge || base + p + 4 <= n) {
            std::memcpy(&packed, in + base + p, 4);
        } else {
            packed = packed_at(in, n, base + p);
        }
        minor |= uint64_t{is_packed_minor_word(packed, keep)} << p;
    }
    return minor;
}

// A chunk's letters to raise, from whether the byte before it ends a word
// (`before`), the masks of its word ends, letters and text ends, and of the
// lanes that may start a minor word of each length (with look-ups; without,
// the words are looked up here); `ends`, `raised_before` and `pending` as
// title_chunk has them, and updated. With `ahead_given`, the ends of the
// three bytes past the chunk and which of the two first are letters are
// `given_ahead` and `given_letters` (bit j for the byte j after).
template <mode m, bool edge, class S = simd, bool ahead_given = false>
MORVEL_INLINE uint64_t title_chunk_raise(const byte* in, size_t n, const chunk_span& span, uint64_t before,
                                         uint64_t word_ends, uint64_t letter, uint64_t text_ends, uint64_t one,
                                         uint64_t two, uint64_t three, uint64_t& ends, uint64_t& raised_before,
                                         bool& pending, uint64_t given_ahead = 7, uint64_t given_letters = 0) {
    constexpr bool look_ups = has_look_up<S>::value;
    // The ends of the three bytes past the chunk, bit j for the byte j
    // after: past the span, ends. Without look-ups, which of the two bytes
    // past the chunk are letters.
    uint64_t ahead = 7, ahead_letters = 0;
    if constexpr (ahead_given) {
        ahead = given_ahead;
        ahead_letters = given_letters;
    } else if (span.valid < 64) {
        word_ends |= ~low_bits(span.valid);
    } else if (!edge || span.base + 64 + 3 <= n) {
        const byte* next = in + span.base + 64;
        ahead = ends_title_word_bit<m>(next[0]) | ends_title_word_bit<m>(next[1]) << 1 |
                ends_title_word_bit<m>(next[2]) << 2;
        if constexpr (!look_ups) ahead_letters = uint64_t{is_letter(next[0])} | uint64_t{is_letter(next[1])} << 1;
    } else if (!look_ups && span.base + 64 >= n) {
        // Nothing lies past the chunk: ends, and no letters.
    } else {
        for (unsigned j = 0; j < 3; ++j) {
            if (span.base + 64 + j < n && ends_title_word_bit<m>(in[span.base + 64 + j]) == 0)
                ahead &= ~(uint64_t{1} << j);
            if constexpr (!look_ups)
                if (j < 2 && span.base + 64 + j < n && is_letter(in[span.base + 64 + j]))
                    ahead_letters |= uint64_t{1} << j;
        }
    }
    // Bit k of ends_j: the byte j after byte k ends a word.
    const uint64_t ends1 = (word_ends >> 1) | (ahead << 63);
    const uint64_t ends2 = (word_ends >> 2) | (ahead << 62);
    const uint64_t ends3 = (word_ends >> 3) | (ahead << 61);
    const uint64_t after_end = (word_ends << 1) | before;
    const uint64_t starts = letter & after_end & ~low_bits(span.skip);  // of the chunk's new bytes
    uint64_t minor;
    if constexpr (look_ups) {
        minor = (one & ends1) | (two & ends2) | (three & ends3);
    } else {
        // One loop for the words of one letter and one for those of two or
        // three, each by the bytes it keeps (for a word of two, the byte
        // that ends it too); a word of three bytes whose last is no letter
        // is none, and could pass for a word of two and its end.
        const uint64_t letters2 = (letter >> 2) | (ahead_letters << 62);
        minor = minor_words_among<0xFFu, edge>(in, n, span.base, starts & ends1) |
                minor_words_among<0xFFFFFFu, edge>(in, n, span.base,
                                                   starts & ~ends1 & (ends2 | (ends3 & letters2)));
    }
    // The first word of the span's text, and of each text that starts in it,
    // keeps its capital even when it is minor.
    const unsigned skip = span.skip;
    const uint64_t words = after_end & ~word_ends;
    const uint64_t firsts = first_after(words >> skip, text_ends >> skip, pending) << skip;
    const uint64_t raise = (starts & ~(minor & ~firsts)) | (skip == 0 ? 0 : raised_before >> (64 - skip));
    ends = word_ends;
    raised_before = raise;
    return raise;
}

// One chunk of the span, converted and stored. `ends` holds the word ends of
// the chunk before (bit 63 - span.skip for the byte before this chunk; a
// span's first chunk gets the state's in bit 63), and becomes this chunk's;
// `raised_before` the letters the chunk before raised, for the bytes an
// overlapping chunk stores again; `pending`, whether the first word of a
// text has not started yet. `edge` is whether the chunk's loads may reach
// past the span: a block then takes the bytes past it from its own lanes,
// a separator moved in past the end.
//
// A whole chunk followed by at least a block of the span may leave in
// `next_ends` the ends of the block after it (`ends_out`), whose first three
// bits are the ends past the chunk, and a chunk after one that did takes
// those of its first block from there (`ends_in`).
template <mode m, bool edge, int fixed_blocks = 0, bool ends_in = false, bool ends_out = false, class S = simd>
MORVEL_INLINE void title_chunk(const byte* in, byte* out, size_t n, const chunk_span& span, const minor_lookup& t,
                               uint64_t& ends, uint64_t& raised_before, bool& pending, uint64_t& next_ends) {
    constexpr bool look_ups = has_look_up<S>::value;
    const uint64_t before = (ends >> (63 - span.skip)) & 1;
    const int blocks = fixed_blocks != 0 ? fixed_blocks : span.blocks;
    vec lowered[4];
    uint64_t word_ends = 0, letter = 0, text_ends = 0, one = 0, two = 0, three = 0;
    for (int k = 0; k < blocks; ++k) {
        const size_t at = span.base + span.offset[k];
        const vec v = load(in + at);
        const vec letter_lanes = letters(v);
        lowered[k] = v_or(v, v_and(letter_lanes, splat(case_bit)));
        const unsigned o = static_cast<unsigned>(span.offset[k]);
        letter |= simd::bits(letter_lanes) << o;
        if (ends_in && k == 0) {
            word_ends |= next_ends;
        } else {
            word_ends |= simd::bits(title_end_lanes<m>(v)) << o;
        }
        if constexpr (m != mode::nul_free) text_ends |= text_end_bits<m>(v) << o;
        if constexpr (look_ups) {
            vec x1, x2;
            if (!edge || at + block + 2 <= n) {
                x1 = load(in + at + 1);
                x2 = load(in + at + 2);
            } else {
                x1 = at + block + 1 <= n ? load(in + at + 1) : S::shift_down(v, ' ');
                x2 = S::shift_down(x1, ' ');
            }
            uint64_t o1, o2, o3;
            minor_word_bits<S>(v, x1, x2, t, o1, o2, o3);
            one |= o1 << o;
            two |= o2 << o;
            three |= o3 << o;
        }
    }
    uint64_t raise;
    if constexpr (ends_out) {
        const vec next = load(in + span.base + 64);
        next_ends = simd::bits(title_end_lanes<m>(next));
        raise = title_chunk_raise<m, edge, S, true>(in, n, span, before, word_ends, letter, text_ends, one, two,
                                                    three, ends, raised_before, pending, next_ends & 7,
                                                    simd::bits(letters(next)) & 3);
    } else {
        raise = title_chunk_raise<m, edge, S>(in, n, span, before, word_ends, letter, text_ends, one, two, three, ends,
                                              raised_before, pending);
    }
    vec bit[4];
    if constexpr (fixed_blocks != 0) {
        for (int k = 0; k < blocks; ++k) bit[k] = v_and(simd::from_bits(raise >> span.offset[k]), splat(case_bit));
    } else if constexpr (has_spread_case_bits<S>::value) {
        if (span.valid == 64) {
            S::spread_case_bits(raise, bit);
        } else {
            chunk_case_bits(raise, span, bit);
        }
    } else {
        chunk_case_bits(raise, span, bit);
    }
    for (int k = 0; k < blocks; ++k) store(out + span.base + span.offset[k], v_xor(lowered[k], bit[k]));
}

// On a tier that loads a chunk as four vectors (has_four_lanes, common.h),
// with byte 4i + j in lane i of vector j, a whole chunk's masks are one
// 64-bit word each, and the bytes one and two on are the next vector's
// lanes (for the last vectors, the first ones' lanes moved down, the chunk's
// next bytes moved in). Its minor words are found by pair codes
// (minor_pairs_of, minor_words.h): one look-up gives each lane's code, and two
// more whether a lane starts a minor word of two or of three letters.
struct pair_tables {
    typename simd_table32<simd>::type codes;
    vec pair, triple;
};

template <class S = simd>
inline pair_tables load_pair_tables() {
    static_assert(minor_pairs_of<S>.exact,
                  "the minor words hold at most 15 letters and one word of one letter, and codes exist under which each "
                  "word of two letters meets at an entry of its own (the pair codes)");
    const minor_pair_codes& m = minor_pairs_of<S>;
    return {S::table32(m.code), S::table(m.pair), S::table(m.triple)};
}

// The pair code of each byte, for the bytes after a chunk: a load with no
// branch.
struct byte_codes {
    byte code[256];
};
template <class S>
constexpr byte_codes make_byte_codes() {
    byte_codes b{};
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned at = static_cast<byte>((c | case_bit) - 'a');
        b.code[c] = at < 32 ? minor_pairs_of<S>.code[at] : 0;
    }
    return b;
}
template <class S>
constexpr byte_codes pair_code_of = make_byte_codes<S>();
template <class S = simd>
inline byte pair_code(byte c) { return pair_code_of<S>.code[c]; }

// The pair codes of the lanes.
template <class S = simd>
MORVEL_INLINE vec pair_codes(vec v, const pair_tables& t) {
    return S::look_up32(t.codes, S::sub(v_or(v, splat(case_bit)), splat('a')));
}

// Of the lanes with pair codes `code`, those of the next lanes `code1` and
// the pairs of those after them `pair1`: the lanes that start a minor word
// of one, two and three letters.
template <class S = simd>
MORVEL_INLINE void minor_pair_lanes(vec code, vec code1, vec pair, vec pair1, const pair_tables& t, vec& one,
                                    vec& two, vec& three) {
    constexpr const minor_pair_codes& m = minor_pairs_of<S>;
    one = eq(code, m.one);
    two = S::eq(S::look_up(t.pair, v_xor(code, code1)), pair);
    // A code below first_triple finds no entry, and the pair's complement.
    three = S::eq(S::look_up_or(v_xor(pair1, splat(0xFF)), t.triple, S::sub(code, splat(m.first_triple))), pair1);
}

// A whole chunk from `base`, whose first `skip` bytes the chunk before did.
// Each step is written out for the four vectors: GCC at -O2 keeps loops
// over them.
template <mode m, bool edge, class S = simd>
MORVEL_INLINE void title_four(const byte* in, byte* out, size_t n, size_t base, unsigned skip, const pair_tables& t,
                              uint64_t& ends, uint64_t& raised_before, bool& pending) {
    // Each mask is made and packed before the next, which keeps few vectors
    // live at once.
    vec v0, v1, v2, v3;
    S::load4(in + base, v0, v1, v2, v3);
    const vec letter[4] = {letters(v0), letters(v1), letters(v2), letters(v3)};
    const vec lowered[4] = {v_or(v0, v_and(letter[0], splat(case_bit))), v_or(v1, v_and(letter[1], splat(case_bit))),
                      v_or(v2, v_and(letter[2], splat(case_bit))), v_or(v3, v_and(letter[3], splat(case_bit)))};
    const uint64_t letter_bits = S::bits4(letter);
    const vec word_end[4] = {title_end_lanes<m>(v0), title_end_lanes<m>(v1), title_end_lanes<m>(v2),
                             title_end_lanes<m>(v3)};
    const uint64_t word_ends = S::bits4(word_end);
    uint64_t text_ends = 0;
    if constexpr (m != mode::nul_free) {
        const vec text_end[4] = {text_end_lanes<m>(v0), text_end_lanes<m>(v1), text_end_lanes<m>(v2),
                                 text_end_lanes<m>(v3)};
        text_ends = S::bits4(text_end);
    }
    const vec code[4] = {pair_codes<S>(v0, t), pair_codes<S>(v1, t), pair_codes<S>(v2, t),
                         pair_codes<S>(v3, t)};
    const byte next = !edge || base + 64 < n ? pair_code<S>(in[base + 64]) : 0;
    const byte next1 = !edge || base + 65 < n ? pair_code<S>(in[base + 65]) : 0;
    const vec code3_1 = S::shift_down(code[0], next);
    const vec pair[4] = {S::join_nibbles(code[0], code[1]), S::join_nibbles(code[1], code[2]),
                         S::join_nibbles(code[2], code[3]), S::join_nibbles(code[3], code3_1)};
    const vec pair3_1 = S::shift_down(pair[0], static_cast<byte>(next | next1 << 4));
    vec one[4], two[4], three[4];
    minor_pair_lanes<S>(code[0], code[1], pair[0], pair[1], t, one[0], two[0], three[0]);
    minor_pair_lanes<S>(code[1], code[2], pair[1], pair[2], t, one[1], two[1], three[1]);
    minor_pair_lanes<S>(code[2], code[3], pair[2], pair[3], t, one[2], two[2], three[2]);
    minor_pair_lanes<S>(code[3], code3_1, pair[3], pair3_1, t, one[3], two[3], three[3]);
    const uint64_t raise =
        title_chunk_raise<m, edge, S>(in, n, whole_chunk_at(base, skip), (ends >> (63 - skip)) & 1, word_ends,
                                      letter_bits, text_ends,
                                      S::bits4(one), S::bits4(two), S::bits4(three), ends, raised_before, pending);
    vec bit[4];
    S::case_bits4(raise, bit);
    S::store4(out + base, v_xor(lowered[0], bit[0]), v_xor(lowered[1], bit[1]), v_xor(lowered[2], bit[2]),
              v_xor(lowered[3], bit[3]));
}

// A span of 64 bytes or more in whole chunks, the last overlapping the one
// before.
template <mode m, class S = simd>
inline void title_fours(const byte* in, byte* out, size_t n, carry& state) {
    const pair_tables t = load_pair_tables<S>();
    bool pending = state.first_word;
    uint64_t ends = uint64_t{state.after_title_separator} << 63, raised_before = 0;
    size_t done = 0;
    for (; done + 64 + 3 <= n; done += 64) title_four<m, false, S>(in, out, n, done, 0, t, ends, raised_before, pending);
    for (; done + 64 <= n; done += 64) title_four<m, true, S>(in, out, n, done, 0, t, ends, raised_before, pending);
    if (done < n)
        title_four<m, true, S>(in, out, n, n - 64, static_cast<unsigned>(done - (n - 64)), t, ends, raised_before,
                               pending);
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

// A span of one or two blocks (block <= n <= 2 * block) on a tier without
// look-ups: the first block and the last, which may overlap it or be it, in
// a function of its own. Inlined into title_chunks, it would start with that
// function's frame (its registers saved, its arrays of blocks and their
// guard), which costs a text of 16 bytes more than the work does.
template <mode m, int blocks>
MORVEL_NOINLINE void title_bits_short(const byte* in, byte* out, size_t n, carry& state) {
    const size_t last = n - block;
    const vec a = load(in), b = load(in + last);
    const vec letters_a = letters(a), letters_b = letters(b);
    const uint64_t letter = simd::bits(letters_a) | (blocks == 2 ? simd::bits(letters_b) << last : 0);
    uint64_t word_ends = simd::bits(title_end_lanes<m>(a)) | ~low_bits(static_cast<unsigned>(n));
    if constexpr (blocks == 2) word_ends |= simd::bits(title_end_lanes<m>(b)) << last;
    uint64_t text_ends = 0;
    if constexpr (m != mode::nul_free) text_ends = text_end_bits<m>(a) | (blocks == 2 ? text_end_bits<m>(b) << last : 0);
    const uint64_t after_end = (word_ends << 1) | uint64_t{state.after_title_separator};
    const uint64_t starts = letter & after_end;
    const uint64_t ends1 = word_ends >> 1, ends2 = word_ends >> 2, ends3 = word_ends >> 3;
    const uint64_t minor =
        minor_words_among<0xFFu, true>(in, n, 0, starts & ends1) |
        minor_words_among<0xFFFFFFu, true>(in, n, 0, starts & ~ends1 & (ends2 | (ends3 & (letter >> 2))));
    bool pending = state.first_word;
    const uint64_t firsts = first_after(after_end & ~word_ends, text_ends, pending);
    const uint64_t raise = starts & ~(minor & ~firsts);
    const vec raise_a = v_and(simd::from_bits(raise), splat(case_bit));
    store(out, v_xor(v_or(a, v_and(letters_a, splat(case_bit))), raise_a));
    if constexpr (blocks == 2) {
        const vec raise_b = v_and(simd::from_bits(raise >> last), splat(case_bit));
        store(out + last, v_xor(v_or(b, v_and(letters_b, splat(case_bit))), raise_b));
    }
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

template <mode m>
inline void title_chunks(const byte* in, byte* out, size_t n, carry& state) {
    if constexpr (has_four_lanes<simd>::value) {
        if (n >= 64) return title_fours<m>(in, out, n, state);
    }
    const minor_lookup t = load_minor_lookup();
    bool pending = state.first_word;
    uint64_t ends = uint64_t{state.after_title_separator} << 63, raised_before = 0, next_ends = 0;
    size_t done = 0;
    if (n <= 2 * block && block < 64) {
        // A span of one or two blocks: the first and the last, which may
        // overlap it or be it.
        const chunk_span span{0, {0, n - block, 0, 0}, 2, 0, static_cast<unsigned>(n)};
        if (n == block) {
            title_chunk<m, true, 1>(in, out, n, span, t, ends, raised_before, pending, next_ends);
        } else {
            title_chunk<m, true, 2>(in, out, n, span, t, ends, raised_before, pending, next_ends);
        }
        done = n;
    } else if (n < 64) {
        // All four blocks of 16 bytes, at min(block * k, n - block).
        if constexpr (chunk_blocks == 4) {
            chunk_span span{0, {0, 0, 0, 0}, chunk_blocks, 0, static_cast<unsigned>(n)};
            for (int k = 0; k < chunk_blocks; ++k) span.offset[k] = block * k < n - block ? block * k : n - block;
            title_chunk<m, true, chunk_blocks>(in, out, n, span, t, ends, raised_before, pending, next_ends);
            done = n;
        }
    }
    if constexpr (!has_look_up<simd>::value) {
        // Without look-ups the three bytes past a chunk cost more to test
        // one by one than the next chunk's first block does as a vector.
        if (done + 64 + block <= n) {
            title_chunk<m, false, 0, false, true>(in, out, n, full_chunk(done), t, ends, raised_before, pending,
                                                  next_ends);
            for (done += 64; done + 64 + block <= n; done += 64)
                title_chunk<m, false, 0, true, true>(in, out, n, full_chunk(done), t, ends, raised_before, pending,
                                                     next_ends);
        }
    }
    for (; done + 64 + 3 <= n; done += 64)
        title_chunk<m, false>(in, out, n, full_chunk(done), t, ends, raised_before, pending, next_ends);
    for (; done + 64 <= n; done += 64)
        title_chunk<m, true>(in, out, n, full_chunk(done), t, ends, raised_before, pending, next_ends);
    if (done < n) title_chunk<m, true>(in, out, n, last_chunk(n, done), t, ends, raised_before, pending, next_ends);
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

// A tier without look-ups takes a span of one or two blocks apart from the
// chunks.
template <mode m>
MORVEL_INLINE void title_bits(const byte* in, byte* out, size_t n, carry& state) {
    if constexpr (!has_look_up<simd>::value) {
        if (n == block) return title_bits_short<m, 1>(in, out, n, state);
        if (n <= 2 * block) return title_bits_short<m, 2>(in, out, n, state);
    }
    title_chunks<m>(in, out, n, state);
}
