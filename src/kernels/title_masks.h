// Title case on a tier with mask registers: every mask of a block is one
// uint64_t (bit k for lane k), and the masks are combined in general
// registers.
//
// Each step loads 64 bytes at p and converts the first title_step of them;
// the lanes above those only look ahead, to see whether a word that starts
// among the last converted bytes ends within longest_minor_word bytes. So
// what lies after each lane's byte is its own masks moved down, with nothing
// from the next block, and only one bit passes from step to step: whether the
// byte before p ends a word. The bytes 1 and 2 after each lane come from loads
// at p + 1 and p + 2, and the minor words from 64-entry look-ups of the
// folded bytes (the case bit set, which maps a letter of either case onto the
// small one and no other byte onto a letter):
// - `first` holds, for a letter, one bit for each group of words of two
//   letters that start with it (a group for each first letter), and bit 7
//   when the letter alone is a minor word; `second`, for a letter, the bits of
//   the groups that hold a word with it second. A word of two letters is
//   minor exactly when its two entries share a bit;
// - no two words of three letters share their first letter, so the first
//   letter looks up the second and the third that its word must have.
// A look-up takes the low six bits of its index, which tell the letters apart
// but not a letter from every other byte: a word's letters are tested apart.
constexpr size_t title_step = 64 - longest_minor_word;
static_assert(!has_mask_registers<simd>::value || (block == 64 && longest_minor_word == 3),
              "a step's look-ahead is the longest minor word");

// What ends a title word in mode m (a title separator or the end of a text),
// and what ends a text.
template <mode m>
constexpr byte_table64 title_end_table = table64_of(with_text_ends(title_separators, m));
constexpr byte_table64 line_end_table64 = table64_of(with_text_ends(byte_set{{}, 0}, mode::lines));
static_assert(title_end_table<mode::nul_free>.exact && title_end_table<mode::whole>.exact &&
                  title_end_table<mode::lines>.exact && line_end_table64.exact,
              "the bytes that end a title word differ in their low six bits");

struct title_tables {
    vec first, second, next2, next3, ends, text_ends;
};

template <mode m, class S = simd>
inline title_tables load_title_tables() {
    const minor_tables& t = minor_word_tables;
    return {S::table64(t.first), S::table64(t.second),
            S::table64(t.next2),  S::table64(t.next3),
            S::table64(title_end_table<m>.entry), S::table64(line_end_table64.entry)};
}

// One step at in[0], with `left` bytes to the span's end: its 64 converted
// lanes, of which the first title_step are final, for the caller to store. A
// step that is not a tail has at least 64 + 2 bytes to the end; a tail step
// loads only the bytes there are. `before` is bit 0: whether the byte before
// ends a word; `pending`, whether the first word of a text has not
// started yet: by whole texts and lines, of each text; in a text with no
// NUL, of the text, and a step looks for it unless find_first is false.
// Where `text_ends` is not null, the step adds to it the lanes of the text
// ends among its 64.
template <mode m, bool tail, bool find_first = true, class S = simd>
MORVEL_INLINE vec title_masks_step(const byte* in, size_t left, const title_tables& t, uint64_t& before,
                                    bool& pending, uint64_t* text_ends_seen = nullptr) {
    vec v, x1, x2;
    if constexpr (tail) {
        const size_t lanes = left < 64 ? left : 64;
        v = S::load_first(in, lanes);
        if (left <= 64) {  // the bytes after it from its own lanes, 0 past the span
            x1 = S::template ahead<1>(v, splat(0));
            x2 = S::template ahead<2>(v, splat(0));
        } else {
            x1 = S::load_first(in + 1, 64);
            x2 = S::load_first(in + 2, left - 2);
        }
    } else {
        v = load(in);
        x1 = load(in + 1);
        x2 = load(in + 2);
    }
    const vec case_bits = splat(case_bit);
    const vec f0 = v_or(v, case_bits), f1 = v_or(x1, case_bits), f2 = v_or(x2, case_bits);
    const uint64_t letters = letter_bits<S>(f0);
    uint64_t ends = S::in_register(in_set_bits<S>(v, t.ends));
    const uint64_t letter = S::in_register(letters);
    if constexpr (tail) ends |= ~low_bits(static_cast<unsigned>(left < 64 ? left : 64));  // past the span
    const vec first = S::look_up64(t.first, f0);
    const uint64_t one = S::negative_bits(first);
    const uint64_t two = S::in_register(S::common_bits(first, S::look_up64(t.second, f1)));
    const uint64_t three = S::eq_bits_in(S::eq_bits(S::look_up64(t.next2, f0), f1),
                                            S::look_up64(t.next3, f0), f2);
    // Bit k of ends >> j: the byte j after lane k ends a word.
    const uint64_t after_end = (ends << 1) | before;
    const uint64_t minor =
        (one & (ends >> 1)) | (two & (letter >> 1) & (ends >> 2)) | (three & (ends >> 3));
    uint64_t lower = minor;
    const uint64_t converted = tail ? low_bits(static_cast<unsigned>(left < title_step ? left : title_step))
                                    : low_bits(title_step);
    if constexpr (m == mode::nul_free && find_first) {
        // The first word keeps its capital even when it is minor.
        const uint64_t words = after_end & ~ends & converted;
        lower &= pending ? ~(words & (0 - words)) : ~uint64_t{0};
        pending = pending && words == 0;
    } else if constexpr (m != mode::nul_free) {
        // The first word of each text keeps its capital even when it is minor.
        uint64_t text_ends = m == mode::lines ? in_set_bits<S>(v, t.text_ends) : S::eq_bits(v, splat(0));
        if (text_ends_seen != nullptr) *text_ends_seen |= text_ends;
        const uint64_t words = after_end & ~ends & low_bits(title_step);
        lower &= ~first_after(words, text_ends & converted, pending);
    }
    const vec result = S::recase(v, f0, letters, after_end & letter & ~lower);
    before = (ends >> (title_step - 1)) & 1;
    return result;
}

// Whether the four blocks that a group of four steps at in loads as its own
// (each step's first 64 bytes) hold a NUL: their least byte in each lane.
template <class S = simd>
MORVEL_INLINE bool holds_nul(const byte* in) {
    const vec least = S::least(S::least(load(in), load(in + title_step)),
                                  S::least(load(in + 2 * title_step), load(in + 3 * title_step)));
    return S::eq_bits(least, splat(0)) != 0;
}

// From this length on, where its steps go in groups, the form finds the NULs
// in a span as it goes, at no more cost than a scan of the span before it
// (measured on a Zen 5 at 256 bytes to 64 KiB, with and without NULs).
constexpr size_t title_masks_find_nuls_from = 64 + 2 + 3 * title_step;

// A span of one step, or of two (both loaded before either is stored), each
// apart from the long form's loops and from each other, whose registers and
// bounds would cost a short span more than its steps do.
template <mode m, class S = simd>
MORVEL_INLINE void title_masks_one(const byte* in, byte* out, size_t n, carry& state) {
    uint64_t before = state.after_title_separator ? 1 : 0;
    bool pending = state.first_word;
    S::store_first(out, title_masks_step<m, true>(in, n, load_title_tables<m>(), before, pending), n);
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

template <mode m, class S = simd>
inline void title_masks_two(const byte* in, byte* out, size_t n, carry& state) {
    const title_tables t = load_title_tables<m>();
    uint64_t before = state.after_title_separator ? 1 : 0;
    bool pending = state.first_word;
    const vec a = n >= 64 + 2 ? title_masks_step<m, false>(in, 0, t, before, pending)
                              : title_masks_step<m, true>(in, n, t, before, pending);
    const vec b = title_masks_step<m, true>(in + title_step, n - title_step, t, before, pending);
    if (n >= 64) {
        store(out, a);  // its lanes past the step's are stored again by b
    } else {
        S::store_first(out, a, title_step);
    }
    S::store_first(out + title_step, b, n - title_step);
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

template <mode m, class S = simd>
inline void title_masks(const byte* in, byte* out, size_t n, carry& state) {
    const title_tables t = load_title_tables<m>();
    uint64_t before = state.after_title_separator ? 1 : 0;
    bool pending = state.first_word;
    size_t p = 0;
    // In a text with no NUL, the steps up to the first word one at a time.
    if constexpr (m == mode::nul_free)
        for (; pending && p + 64 + 2 <= n; p += title_step)
            store(out + p, title_masks_step<m, false>(in + p, 0, t, before, pending));
    // Whole steps, four at a time while their loads stay in the span, each
    // group loaded before any of it is stored: a step's loads reach three
    // bytes into what the step before stores, and where the result lies as
    // far from the text as a multiple of 4 KiB, the CPU takes the load to
    // wait for that store.
    if (n >= 64 + 2 + 3 * title_step) {
        const size_t last = n - (64 + 2 + 3 * title_step);
        if constexpr (m == mode::whole) {
            // Where a text goes on past the group and its first word has
            // started, the group is converted as a text with no NUL, which
            // costs less, and tested for a NUL on the side: lanes past a
            // step's 64 never reach the bytes it converts, so a group whose
            // four blocks hold no NUL is the same either way. A group that
            // holds one is converted again by whole texts, as is the group
            // after, until one holds no NUL.
            const title_tables quick = load_title_tables<mode::nul_free>();
            while (p <= last) {
                for (; !pending && p <= last; p += 4 * title_step) {
                    const uint64_t from = before;
                    const vec a = title_masks_step<mode::nul_free, false, false>(in + p, 0, quick, before, pending);
                    const vec b =
                        title_masks_step<mode::nul_free, false, false>(in + p + title_step, 0, quick, before, pending);
                    const vec c = title_masks_step<mode::nul_free, false, false>(in + p + 2 * title_step, 0, quick,
                                                                                 before, pending);
                    const vec d = title_masks_step<mode::nul_free, false, false>(in + p + 3 * title_step, 0, quick,
                                                                                 before, pending);
                    if (holds_nul<S>(in + p)) {
                        before = from;
                        break;
                    }
                    store(out + p, a);
                    store(out + p + title_step, b);
                    store(out + p + 2 * title_step, c);
                    store(out + p + 3 * title_step, d);
                }
                while (p <= last) {
                    uint64_t nuls = 0;
                    const vec a = title_masks_step<m, false>(in + p, 0, t, before, pending, &nuls);
                    const vec b = title_masks_step<m, false>(in + p + title_step, 0, t, before, pending, &nuls);
                    const vec c = title_masks_step<m, false>(in + p + 2 * title_step, 0, t, before, pending, &nuls);
                    const vec d = title_masks_step<m, false>(in + p + 3 * title_step, 0, t, before, pending, &nuls);
                    store(out + p, a);
                    store(out + p + title_step, b);
                    store(out + p + 2 * title_step, c);
                    store(out + p + 3 * title_step, d);
                    p += 4 * title_step;
                    if (nuls == 0 && !pending) break;
                }
            }
        }
        for (; p <= last; p += 4 * title_step) {
            const vec a = title_masks_step<m, false, false>(in + p, 0, t, before, pending);
            const vec b = title_masks_step<m, false, false>(in + p + title_step, 0, t, before, pending);
            const vec c = title_masks_step<m, false, false>(in + p + 2 * title_step, 0, t, before, pending);
            const vec d = title_masks_step<m, false, false>(in + p + 3 * title_step, 0, t, before, pending);
            store(out + p, a);
            store(out + p + title_step, b);
            store(out + p + 2 * title_step, c);
            store(out + p + 3 * title_step, d);
        }
    }
    for (; p + 64 + 2 <= n; p += title_step) store(out + p, title_masks_step<m, false>(in + p, 0, t, before, pending));
    for (; p < n; p += title_step) {
        const size_t left = n - p;
        S::store_first(out + p, title_masks_step<m, true>(in + p, left, t, before, pending),
                          left < title_step ? left : title_step);
    }
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

template <class S = simd>
MORVEL_INLINE void title_masks_form(const byte* in, byte* out, size_t n, carry& state, mode m) {
    by_mode(m, [&](auto k) {
        if (n <= title_step) {
            title_masks_one<k.value, S>(in, out, n, state);
        } else if (n <= 2 * title_step) {
            title_masks_two<k.value, S>(in, out, n, state);
        } else {
            title_masks<k.value, S>(in, out, n, state);
        }
        return n;
    });
}
