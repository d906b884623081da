// What every kernel uses: the trait's operations under short names, the
// letter tests of the lanes, and the byte sets of plain.h as compares.

// The entry of each style's form is folded into its callers, so that a
// whole text's form has the state of a text's start built in.
#if defined(_MSC_VER) && !defined(__clang__)
#define MORVEL_INLINE __forceinline
#define MORVEL_NOINLINE __declspec(noinline)
#else
#define MORVEL_INLINE inline __attribute__((always_inline))
#define MORVEL_NOINLINE __attribute__((noinline))
#endif


using vec = simd::vec;
constexpr size_t block = simd::width;

inline vec splat(byte c) { return simd::splat(c); }
inline vec load(const byte* p) { return simd::load(p); }
inline void store(byte* p, vec v) { simd::store(p, v); }
inline vec v_and(vec a, vec b) { return simd::bit_and(a, b); }
inline vec v_or(vec a, vec b) { return simd::bit_or(a, b); }
inline vec v_xor(vec a, vec b) { return simd::bit_xor(a, b); }
inline vec eq(vec v, byte c) { return simd::eq(v, splat(c)); }

inline unsigned ctz64(uint64_t x) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward64(&index, x);
    return static_cast<unsigned>(index);
#else
    return static_cast<unsigned>(__builtin_ctzll(x));
#endif
}

inline uint64_t low_bits(unsigned count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// Bits at the even and the odd places of a mask.
constexpr uint64_t even_bits = 0x5555555555555555ull;
constexpr uint64_t odd_bits = ~even_bits;

// What a tier's trait has, found by the names of its members (all.h lists
// them): a form that needs an optional member is a template over the trait,
// S, so that a tier whose trait lacks the member never compiles it, and a
// trait without one gets a form written with the others.
//
// 16-entry table look-ups (table, nibble_index, look_up; with them negative
// and shift_down).
template <class T, class = void>
struct has_look_up : std::false_type {};
template <class T>
struct has_look_up<T, std::void_t<decltype(static_cast<void>(T::look_up(T::table(nullptr), typename T::vec{})))>>
    : std::true_type {};
// Mask registers (eq_bits, load_first and the rest of their list in all.h):
// sentence, capitalized, alternating, title and the per-byte styles keep
// their masks as uint64_t from the compare to the store and load a span's
// last bytes by their lanes.
template <class T, class = void>
struct has_mask_registers : std::false_type {};
template <class T>
struct has_mask_registers<T, std::void_t<decltype(T::eq_bits(typename T::vec{}, typename T::vec{})),
                                         decltype(static_cast<void>(T::load_first(nullptr, 0)))>>
    : std::true_type {};
// The forms of a style for traits with and without mask registers are two
// templates of one name over S, each enabled by one of these.
template <class S>
using if_masks = std::enable_if_t<has_mask_registers<S>::value, int>;
template <class S>
using if_no_masks = std::enable_if_t<!has_mask_registers<S>::value, int>;
template <class T, class = void>
struct has_chunk_case_bits : std::false_type {};
template <class T>
struct has_chunk_case_bits<T, std::void_t<decltype(T::chunk_case_bits(0, static_cast<typename T::vec*>(nullptr)))>>
    : std::true_type {};
// A chunk of 64 bytes as four vectors in the tier's own order of its bytes,
// with its masks as one 64-bit word (load4, store4, bits4, case_bits4).
template <class T, class = void>
struct has_four_lanes : std::false_type {};
template <class T>
struct has_four_lanes<T, std::void_t<decltype(T::bits4(static_cast<const typename T::vec*>(nullptr)))>>
    : std::true_type {};
// The type of the trait's 32-entry tables (table32), where it has them.
template <class T, class = void>
struct simd_table32 {
    using type = typename T::vec;
};
template <class T>
struct simd_table32<T, std::void_t<typename T::table32_type>> {
    using type = typename T::table32_type;
};
template <class T, class = void>
struct has_spread_case_bits : std::false_type {};
template <class T>
struct has_spread_case_bits<T, std::void_t<decltype(T::spread_case_bits(0, static_cast<typename T::vec*>(nullptr)))>>
    : std::true_type {};
template <class T, class = void>
struct has_add_carry : std::false_type {};
template <class T>
struct has_add_carry<T, std::void_t<decltype(T::add_carry(0, 0, false, std::declval<uint64_t&>()))>> : std::true_type {};
template <class T, class = void>
struct has_select : std::false_type {};
template <class T>
struct has_select<
    T, std::void_t<decltype(static_cast<void>(T::select(typename T::vec{}, typename T::vec{}, typename T::vec{})))>>
    : std::true_type {};
// Whether gathering a mask's bits takes the tier several operations (the
// trait's bits_take_several): title then keeps to the lanes (title_lanes.h),
// whose loop gathers none, where the others take title_bits.h's chunk masks.
template <class S, class = void>
struct bits_take_several : std::false_type {};
template <class S>
struct bits_take_several<S, std::void_t<decltype(S::bits_take_several)>> : std::bool_constant<S::bits_take_several> {};

// The bits of the lanes where a and b are equal, bit k for lane k; with mask
// registers, the compare's own.
template <class S = simd>
inline uint64_t equal_bits(vec a, vec b) {
    if constexpr (has_mask_registers<S>::value) {
        return S::eq_bits(a, b);
    } else {
        return simd::bits(simd::eq(a, b));
    }
}

// Either case: setting the case bit folds capitals onto small letters.
inline vec letters(vec v) { return simd::in_range(v_or(v, splat(case_bit)), 'a', 26); }
// The case bit in each lane whose byte lies in [first, first + count).
inline vec case_bit_in_range(vec v, byte first, byte count) {
    return v_and(simd::in_range(v, first, count), splat(case_bit));
}
inline vec letter_case_bit(vec v) { return case_bit_in_range(v_or(v, splat(case_bit)), 'a', 26); }

// A byte of a text that stands for what came before a span: a separator
// (and no terminator or letter) when `separator`, else a byte of a word.
inline byte before_span(bool separator) { return separator ? ' ' : 'x'; }

// A set with one more member.
constexpr byte_set joined(byte_set set, byte c) {
    set.member[set.count++] = c;
    return set;
}

// A set tested by a table of N entries (16 or 64), looked up by the low bits
// of a byte: the table holds each member at its low bits, and at every other
// entry j a byte whose low bits are not j, which no byte that looks up entry
// j can equal.
template <unsigned N>
struct byte_table {
    byte entry[N];
    bool exact;  // no two members share their low bits
};

template <unsigned N>
constexpr byte_table<N> byte_table_of(const byte_set& set) {
    static_assert(N == 16 || N == 64, "a table is looked up by the low four or six bits");
    byte_table<N> t{};
    t.exact = true;
    for (unsigned j = 0; j < N; ++j) t.entry[j] = static_cast<byte>(j ^ 1);
    uint64_t seen = 0;
    for (unsigned k = 0; k < set.count; ++k) {
        const unsigned j = set.member[k] & (N - 1);
        if ((seen >> j) & 1u) t.exact = false;
        seen |= uint64_t{1} << j;
        t.entry[j] = set.member[k];
    }
    return t;
}

// With table look-ups, the mask of the lanes whose byte is in a set, by one
// look-up by the low four bits and one compare.
using nibble_table = byte_table<16>;
constexpr nibble_table nibble_table_of(const byte_set& set) { return byte_table_of<16>(set); }

static_assert(nibble_table_of(word_separators).exact && nibble_table_of(title_separators).exact &&
                  nibble_table_of(terminators).exact,
              "the members of a byte set differ in their low four bits");

template <class S = simd>
inline vec in_set(vec v, const nibble_table& t) {
    return S::eq(S::look_up(S::table(t.entry), S::nibble_index(v)), v);
}
template <class S = simd>
inline uint64_t in_set_bits(vec v, const nibble_table& t) {
    return equal_bits(S::look_up(S::table(t.entry), S::nibble_index(v)), v);
}

// What ends a text by lines, and what ends a sentence in each mode that
// looks for the end of a text: the terminators with it. Each is one look-up.
constexpr nibble_table line_end_table = nibble_table_of(joined(joined(byte_set{{}, 0}, 0), '\n'));
constexpr nibble_table sentence_end_tables[2] = {nibble_table_of(joined(terminators, 0)),
                                                 nibble_table_of(joined(joined(terminators, 0), '\n'))};
static_assert(line_end_table.exact && sentence_end_tables[0].exact && sentence_end_tables[1].exact,
              "NUL, newline and the terminators differ in their low four bits");

// Without, the mask of the lanes whose byte is in a set, by one compare per
// run of consecutive members (tab and LF are one run).
struct byte_runs {
    byte first[4];
    byte count[4];
    unsigned runs;
};

constexpr byte_runs runs_of(const byte_set& set) {
    byte_runs r{};
    for (unsigned c = 0; c < 256; ++c) {
        if (!set.has(static_cast<byte>(c))) continue;
        if (r.runs > 0 && r.first[r.runs - 1] + r.count[r.runs - 1] == c) {
            ++r.count[r.runs - 1];
        } else {
            r.first[r.runs] = static_cast<byte>(c);
            r.count[r.runs] = 1;
            ++r.runs;
        }
    }
    return r;
}

static_assert(runs_of(word_separators).runs == 3 && runs_of(title_separators).runs == 2 &&
                  runs_of(terminators).runs == 3,
              "the byte sets are the runs the compares were measured with");

inline vec in_run(vec v, byte first, byte count) { return count == 1 ? eq(v, first) : simd::in_range(v, first, count); }

inline vec in_set(vec v, const byte_runs& r) {
    vec m = in_run(v, r.first[0], r.count[0]);
    for (unsigned k = 1; k < r.runs; ++k) m = v_or(m, in_run(v, r.first[k], r.count[k]));
    return m;
}

// The separators and terminators as the tier tests them.
template <class S>
constexpr auto set_test_of(const byte_set& set) {
    if constexpr (has_look_up<S>::value) {
        return nibble_table_of(set);
    } else {
        return runs_of(set);
    }
}
constexpr auto word_separator_table = set_test_of<simd>(word_separators);
constexpr auto title_separator_table = set_test_of<simd>(title_separators);
constexpr auto terminator_table = set_test_of<simd>(terminators);

// With mask registers, the same test by 64 entries, looked up by the low six
// bits of a byte, for sets whose members differ in those bits (NUL and the
// space among them).
using byte_table64 = byte_table<64>;
constexpr byte_table64 table64_of(const byte_set& set) { return byte_table_of<64>(set); }

template <class S = simd>
inline uint64_t in_set_bits(vec v, vec table) {
    return S::eq_bits(S::look_up64(table, v), v);
}

// The letters among bytes with the case bit set.
template <class S = simd>
inline uint64_t letter_bits(vec folded) {
    return S::below_bits(S::sub(folded, splat('a')), 26);
}

// A byte set with the bytes that end a text in mode m (plain.h's ends_text).
constexpr byte_set with_text_ends(byte_set set, mode m) {
    if (m != mode::nul_free && !set.has(0)) set = joined(set, 0);
    if (m == mode::lines && !set.has('\n')) set = joined(set, '\n');
    return set;
}

inline vec word_separator_lanes(vec v) { return in_set(v, word_separator_table); }
inline vec title_separator_lanes(vec v) { return in_set(v, title_separator_table); }
inline vec terminator_lanes(vec v) { return in_set(v, terminator_table); }

// The lanes whose byte ends a text in mode m (plain.h's ends_text).
template <mode m, class S = simd>
inline vec text_end_lanes(vec v) {
    if constexpr (m == mode::lines && has_look_up<S>::value) return in_set<S>(v, line_end_table);
    else if constexpr (m == mode::lines) return v_or(eq(v, 0), eq(v, '\n'));
    else if constexpr (m == mode::whole) return eq(v, 0);
    else return splat(0);
}

// The same as bits, bit k for lane k.
template <mode m, class S = simd>
inline uint64_t text_end_bits(vec v) {
    if constexpr (m == mode::lines && has_look_up<S>::value) return in_set_bits<S>(v, line_end_table);
    else if constexpr (m == mode::lines) return simd::bits(text_end_lanes<m>(v));
    else if constexpr (m == mode::whole) return equal_bits(v, splat(0));
    else return 0;
}

// The lanes whose byte ends a sentence in mode m: a terminator, or the end
// of a text.
template <mode m, class S = simd>
inline vec sentence_end_lanes(vec v) {
    if constexpr (m == mode::nul_free) return terminator_lanes(v);
    else if constexpr (has_look_up<S>::value) return in_set<S>(v, sentence_end_tables[m == mode::lines]);
    else return v_or(terminator_lanes(v), text_end_lanes<m>(v));
}

// The lanes whose byte ends a word in mode m: a separator, or the end of a
// text. Both sets of separators hold the newline, so beyond them a text ends
// only at a NUL.
static_assert(word_separators.has('\n') && title_separators.has('\n'), "a newline separates words");
template <mode m>
inline vec with_nul_lanes(vec separators, vec v) {
    if constexpr (m == mode::nul_free) return separators;
    else return v_or(separators, eq(v, 0));
}
template <mode m>
inline vec word_end_lanes(vec v) { return with_nul_lanes<m>(word_separator_lanes(v), v); }
template <mode m>
inline vec title_end_lanes(vec v) { return with_nul_lanes<m>(title_separator_lanes(v), v); }

// Runs form(std::integral_constant<mode, m>{}) for the mode m of a span, so
// that each mode has code of its own; the whole-text forms pass a constant,
// which leaves only theirs.
template <class Form>
MORVEL_INLINE size_t by_mode(mode m, Form form) {
    switch (m) {
        case mode::lines: return form(std::integral_constant<mode, mode::lines>{});
        case mode::nul_free: return form(std::integral_constant<mode, mode::nul_free>{});
        default: return form(std::integral_constant<mode, mode::whole>{});
    }
}
