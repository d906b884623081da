// The vector form of each style, written once over the vector trait `simd`
// of the tier that includes this file. Each tier unit defines its trait in
// namespace morvel::<tier>, sets MORVEL_TIER to that name (and
// MORVEL_TIER_SHUFFLE to 1 when its trait has 16-entry table look-ups), and
// then includes this file, which defines the tier's seven styles there.
// Everything else here has internal linkage, so no function compiled for one
// tier can stand in for another's.
//
// Texts are converted while they are copied, a block of simd::width bytes at
// a time, from the input straight into the result. A text that is not a whole
// number of blocks ends with one more block that overlaps the one before it,
// recomputed from the input, so that no byte past the text is read and no
// byte loop runs. Every style here needs n >= simd::width.
#if !defined(MORVEL_TIER) || !defined(MORVEL_TIER_SHUFFLE)
#error "a tier unit defines MORVEL_TIER and MORVEL_TIER_SHUFFLE before it includes kernels.h"
#endif

namespace morvel::MORVEL_TIER {
namespace {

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

// Either case: setting the case bit folds capitals onto small letters.
inline vec letters(vec v) { return simd::in_range(v_or(v, splat(case_bit)), 'a', 26); }
// The case bit in each lane whose byte lies in [first, first + count).
inline vec case_bit_in_range(vec v, byte first, byte count) {
    return v_and(simd::in_range(v, first, count), splat(case_bit));
}
inline vec letter_case_bit(vec v) { return case_bit_in_range(v_or(v, splat(case_bit)), 'a', 26); }

inline vec lower_v(vec v) { return v_or(v, case_bit_in_range(v, 'A', 26)); }
inline vec upper_v(vec v) { return v_xor(v, case_bit_in_range(v, 'a', 26)); }
inline vec inverse_v(vec v) { return v_xor(v, letter_case_bit(v)); }

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

// The lanes of a block that start at an odd or even position.
inline vec phase(size_t start) {
    return (start % 2 == 0) ? simd::odd_lanes() : v_xor(simd::odd_lanes(), splat(case_bit));
}

#if MORVEL_TIER_SHUFFLE
// 0xFF in the lanes whose byte is one of `members`, by one look-up by the low
// four bits and one compare: the table holds each member at its low four
// bits, and at every other entry j a byte whose low four bits are not j, which
// no byte that looks up entry j can equal.
struct nibble_table {
    byte entry[16];
};

template <byte... members>
constexpr nibble_table nibble_table_of() {
    nibble_table t{};
    for (unsigned j = 0; j < 16; ++j) t.entry[j] = static_cast<byte>(j ^ 1);
    ((t.entry[members & 15] = members), ...);
    return t;
}

template <byte... members>
constexpr bool nibbles_differ() {
    unsigned seen = 0, count = 0;
    ((seen |= 1u << (members & 15), ++count), ...);
    unsigned distinct = 0;
    for (unsigned k = 0; k < 16; ++k) distinct += (seen >> k) & 1;
    return distinct == count;
}

template <byte... members>
inline vec one_of(vec v) {
    static_assert(nibbles_differ<members...>(), "members share their low four bits");
    static constexpr nibble_table table = nibble_table_of<members...>();
    return simd::eq(simd::look_up(simd::table(table.entry), simd::nibble_index(v)), v);
}

inline vec word_separators(vec v) { return one_of<'\t', '\n', '\r', ' '>(v); }
inline vec title_separators(vec v) { return one_of<'\t', '\n', ' '>(v); }
inline vec terminators(vec v) { return one_of<'.', '!', '?'>(v); }
#else
inline vec word_separators(vec v) {
    return v_or(v_or(simd::in_range(v, '\t', 2), eq(v, '\r')), eq(v, ' '));  // tab and LF are adjacent
}
inline vec title_separators(vec v) { return v_or(simd::in_range(v, '\t', 2), eq(v, ' ')); }
inline vec terminators(vec v) { return v_or(v_or(eq(v, '.'), eq(v, '!')), eq(v, '?')); }
#endif

// Store block_at(at, odd) at every block of out[first, n), where the blocks
// before `first` are stored already and block <= first <= n: from the block
// boundary of the result at or before `first`, so that every store but the
// last is aligned, whole blocks four at a time, then one at a time, then one
// that ends at n and overlaps the block before it. `odd` holds the case bit
// in the lanes at odd text positions. Each group of four is loaded before any
// of it is stored.
template <class Block>
inline void store_blocks(byte* out, size_t n, size_t first, Block block_at) {
    size_t i = first - reinterpret_cast<std::uintptr_t>(out + first) % block;
    const vec odd = phase(i);
    for (; i + 4 * block <= n; i += 4 * block) {
        const vec a = block_at(i, odd), b = block_at(i + block, odd);
        const vec c = block_at(i + 2 * block, odd), d = block_at(i + 3 * block, odd);
        store(out + i, a);
        store(out + i + block, b);
        store(out + i + 2 * block, c);
        store(out + i + 3 * block, d);
    }
    for (; i + block <= n; i += block) store(out + i, block_at(i, odd));
    if (i < n) store(out + n - block, block_at(n - block, phase(n - block)));
}

// The styles whose bytes depend only on themselves (and their position).
template <vec (*op)(vec, vec)>
inline void per_byte(const byte* in, byte* out, size_t n) {
    store(out, op(load(in), phase(0)));
    store_blocks(out, n, block, [in](size_t at, vec odd) { return op(load(in + at), odd); });
}

inline vec lower_op(vec v, vec) { return lower_v(v); }
inline vec upper_op(vec v, vec) { return upper_v(v); }
inline vec inverse_op(vec v, vec) { return inverse_v(v); }

// Capitalized: a letter is raised when the byte before it is a separator (or
// it is the first byte). The byte before each lane comes from reloading the
// block one byte earlier; the first block shifts a separator in instead.
inline vec capitalized_v(vec v, vec before) {
    const vec bit = letter_case_bit(v);
    const vec start = v_and(word_separators(before), bit);
    return v_xor(v_or(v, bit), start);  // lowered, then the starts raised
}

// Sentence case (and title case on a tier without a byte shuffle) look at a
// run of bytes whole, so they work on chunks of 64 bytes described by bit
// masks (bit k for byte k of the chunk). A chunk is 64 / block blocks at the
// given offsets; the last chunk of a text of 64 bytes or more overlaps the
// chunk before it, and a shorter text has as many blocks as it needs, placed
// at min(block * k, n - block), so the blocks always cover the chunk without
// reading past the text. An overlapping chunk stores again bytes that the
// chunk before stored.
constexpr int chunk_blocks = static_cast<int>(64 / block);

struct chunk_span {
    size_t base;        // index of bit 0
    size_t offset[4];   // of each block, from base
    int blocks;         // chunk_blocks, or fewer for a text shorter than a chunk
    unsigned skip;      // low bits already done by the chunk before
    unsigned valid;     // bits of the chunk that lie in the text
};

inline uint64_t low_bits(unsigned count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// A whole chunk of 64 bytes at `done`.
inline chunk_span full_chunk(size_t done) { return {done, {0, block, 2 * block, 3 * block}, chunk_blocks, 0, 64}; }

// The last chunk, for the n - done < 64 bytes that follow `done` (n >= block).
inline chunk_span last_chunk(size_t n, size_t done) {
    if (n >= 64) return {n - 64, {0, block, 2 * block, 3 * block}, chunk_blocks, static_cast<unsigned>(done - (n - 64)), 64};
    const size_t last = n - block;
    const int blocks = static_cast<int>((n + block - 1) / block);
    chunk_span span{0, {0, 0, 0, 0}, blocks, 0, static_cast<unsigned>(n)};
    for (int k = 0; k < blocks; ++k) span.offset[k] = block * k < last ? block * k : last;
    return span;
}

// Sentence: with L the letters and T the terminators of a chunk, adding T to
// the non-letters ~L sends a carry from each terminator across the
// non-letters that follow it; it lands in the first letter after them, which
// is the letter to raise. The carry into bit 0 is the pending capital, and the
// carry out of bit 63 is the pending capital of the next chunk. The raised
// letters go back into the lanes before the chunk is stored.
inline void sentence_v(const byte* in, byte* out, size_t n) {
    uint64_t pending = 1;
    uint64_t previous = 0;  // the letters raised in the chunk before, bit k for its byte k
    const auto convert_chunk = [&](const chunk_span& span) {
        vec lowered[4];
        uint64_t letter_bits = 0, terminator_bits = 0;
        for (int k = 0; k < span.blocks; ++k) {
            const vec v = load(in + span.base + span.offset[k]);
            const vec letter = letters(v);
            lowered[k] = v_or(v, v_and(letter, splat(case_bit)));
            letter_bits |= uint64_t{simd::bits(letter)} << span.offset[k];
            terminator_bits |= uint64_t{simd::bits(terminators(v))} << span.offset[k];
        }
        letter_bits >>= span.skip;
        terminator_bits >>= span.skip;
        const uint64_t others = ~letter_bits;
        const uint64_t sum = others + terminator_bits;
        const uint64_t carry_out = (sum < others) ? 1 : 0;
        const uint64_t total = sum + pending;
        pending = carry_out | ((total < sum) ? 1 : 0);
        const uint64_t raise = total & letter_bits;
        // The last chunk stores again the bytes it shares with the chunk
        // before, with the letters raised there.
        const uint64_t raised = span.skip == 0 ? raise : (raise << span.skip) | (previous >> (64 - span.skip));
        for (int k = 0; k < span.blocks; ++k) {
            const vec up = v_and(simd::from_bits(static_cast<uint32_t>(raised >> span.offset[k])), splat(case_bit));
            store(out + span.base + span.offset[k], v_xor(lowered[k], up));
        }
        previous = raise;
    };
    size_t done = 0;
    for (; done + 64 <= n; done += 64) convert_chunk(full_chunk(done));
    if (done < n) convert_chunk(last_chunk(n, done));
}

#if MORVEL_TIER_SHUFFLE  // title

// Title case in the lanes. A word start is raised unless the word is a minor
// word, and a minor word has at most three bytes, so each lane looks at its
// own byte and the three after it (the end of the text counts as a
// separator). The minor words are found by look-ups by the low four bits of a
// letter, each checked by a look-up of the letter itself:
// - a word of two letters is one exactly when the set of words whose first
//   letter is this lane's letter and the set of words whose second letter is
//   the next lane's letter meet. A set is a byte of bits, one bit for the
//   words of each first letter, so the two sets meet exactly at the words;
//   bit 7 of a first letter's set stands for the word of that one letter;
// - no two words of three letters share their first letter, so the first
//   letter looks up the second and third letter that its word must have.
struct minor_sets {
    byte first_letter[16], first[16];    // words of one or two letters
    byte second_letter[16], second[16];
    byte three_letter[16];               // words of three letters
    byte next2[16], next3[16];
    bool exact;
};

constexpr size_t word_length(const char* w) {
    size_t n = 0;
    while (w[n] != '\0') ++n;
    return n;
}

// The look-ups find exactly the minor words when every word is one to three
// small letters, the letters at each place of a word that the look-ups tell
// apart differ in their low four bits, the first letters of words of two
// letters fit in seven bits, and no two words of three letters share a first
// letter.
constexpr minor_sets make_minor_sets() {
    minor_sets s{};
    s.exact = true;
    byte bit[26] = {};
    unsigned groups = 0;
    const auto claim = [&s](byte* letters, byte c) {
        byte& held = letters[c & 15];
        if (held != 0 && held != c) s.exact = false;
        held = c;
        return c & 15;
    };
    for (const char* const* entry = small_words; *entry != nullptr; ++entry) {
        const char* w = *entry;
        const size_t length = word_length(w);
        for (size_t k = 0; k < length; ++k)
            if (!is_small(static_cast<byte>(w[k]))) s.exact = false;
        if (!s.exact || length < 1 || length > 3) return s.exact = false, s;
        const byte c = static_cast<byte>(w[0]);
        if (length == 1) {
            s.first[claim(s.first_letter, c)] |= 0x80;
        } else if (length == 2) {
            if (bit[c - 'a'] == 0) {
                if (groups == 7) return s.exact = false, s;
                bit[c - 'a'] = static_cast<byte>(1u << groups++);
            }
            s.first[claim(s.first_letter, c)] |= bit[c - 'a'];
            s.second[claim(s.second_letter, static_cast<byte>(w[1]))] |= bit[c - 'a'];
        } else {
            if (s.three_letter[c & 15] != 0) s.exact = false;
            const unsigned at = claim(s.three_letter, c);
            s.next2[at] = static_cast<byte>(w[1]);
            s.next3[at] = static_cast<byte>(w[2]);
        }
    }
    return s;
}

constexpr minor_sets minor_words = make_minor_sets();
static_assert(minor_words.exact, "the minor words do not fit the look-ups by letter");

struct minor_lookup {
    vec first_letter, first, second_letter, second, three_letter, next2, next3;
};

inline minor_lookup load_minor_lookup() {
    const minor_sets& m = minor_words;
    return {simd::table(m.first_letter), simd::table(m.first),  simd::table(m.second_letter),
            simd::table(m.second),       simd::table(m.three_letter), simd::table(m.next2),
            simd::table(m.next3)};
}

// One block: v the bytes, before the byte before each lane, x1 to x3 the
// bytes 1 to 3 after it (a separator past the end of the text).
inline vec title_v(vec v, vec before, vec x1, vec x2, vec x3, const minor_lookup& t) {
    // Setting the case bit folds a letter of either case onto the small one,
    // and no other byte onto a letter; a look-up whose letter differs from
    // the folded byte finds nothing.
    const vec folded = v_or(v, splat(case_bit));
    const vec folded1 = v_or(x1, splat(case_bit));
    const vec folded2 = v_or(x2, splat(case_bit));
    const vec bit = letter_case_bit(v);
    const vec start = v_and(title_separators(before), bit);
    const vec i0 = simd::nibble_index(folded), i1 = simd::nibble_index(folded1);
    const vec first = v_and(simd::look_up(t.first, i0), simd::eq(simd::look_up(t.first_letter, i0), folded));
    const vec second = v_and(simd::look_up(t.second, i1), simd::eq(simd::look_up(t.second_letter, i1), folded1));
    const vec three = v_and(v_and(simd::eq(simd::look_up(t.three_letter, i0), folded),
                                  simd::eq(simd::look_up(t.next2, i0), folded1)),
                            simd::eq(simd::look_up(t.next3, i0), folded2));
    const vec one = simd::negative(first);  // bit 7: the word of one letter
    const vec two = v_and(first, second);
    const vec minor = v_or(v_or(v_and(one, title_separators(x1)), v_and(two, title_separators(x2))),
                           v_and(three, title_separators(x3)));
    const vec raise = v_and(start, simd::eq(minor, splat(0)));
    return v_xor(v_or(v, bit), raise);  // lowered, then the starts of other words raised
}

// The index of the first byte of a text that is no title separator, or n.
inline size_t first_word(const byte* in, size_t n) {
    size_t i = 0;
    for (; i + block <= n; i += block) {
        const uint32_t words = ~simd::bits(title_separators(load(in + i))) & simd::all_bits;
        if (words != 0) return i + ctz64(words);
    }
    while (i < n && is_title_separator(in[i])) ++i;
    return i;
}

inline void title_v(const byte* in, byte* out, size_t n) {
    const minor_lookup t = load_minor_lookup();
    // A block whose lanes look at the end of the text: the last block takes
    // the bytes after it from its own lanes, with separators moved in past
    // the end; any other such block is stored before the last one, which
    // stores again every lane that looked past the end.
    const auto edge_block = [&](size_t at) {
        const vec v = load(in + at);
        const vec before = at == 0 ? simd::shift_in(v, ' ') : load(in + at - 1);
        vec x1, x2, x3;
        if (at + block == n) {
            x1 = simd::shift_down(v, ' ');
            x2 = simd::shift_down(x1, ' ');
            x3 = simd::shift_down(x2, ' ');
        } else {
            x1 = load(in + at + 1);
            x2 = load(in + at + 2);
            x3 = at + block + 3 <= n ? load(in + at + 3) : simd::shift_down(x2, ' ');
        }
        store(out + at, title_v(v, before, x1, x2, x3, t));
    };
    edge_block(0);
    size_t at = block;
    for (; at + block + 3 <= n; at += block) {
        const byte* p = in + at;
        store(out + at, title_v(load(p), load(p - 1), load(p + 1), load(p + 2), load(p + 3), t));
    }
    if (at < n) {
        if (at + block < n) edge_block(at);
        edge_block(n - block);
    }
    // The first word is raised even when it is a minor word.
    const size_t first = first_word(in, n);
    if (first < n) out[first] = raised(out[first]);
}

#else  // no look-ups: minor words found one candidate at a time

// Title case. The vector pass raises every letter that starts a word, as
// capitalized does; then the minor words among them are lowered again. A minor
// word has at most three bytes, so only a word start with a separator (or the
// end of the text) within the next three bytes can be one. Such a word is
// looked up by its bytes packed into an integer, with the case bit set (which
// maps a letter of either case onto the small one and no other byte onto a
// letter), in a perfect hash of the minor words. A chunk's minor words are
// lowered once the next chunk is stored: only then are the separators after
// its last bytes known, and the last chunk may store some of its bytes again.
constexpr uint32_t packed_word(const char* word) {
    uint32_t key = 0;
    for (unsigned i = 0; word[i] != '\0'; ++i) key |= uint32_t{static_cast<byte>(word[i])} << (8 * i);
    return key;
}

constexpr unsigned minor_slot(uint32_t key) { return static_cast<uint32_t>(key * 0xD8F33419u) >> 27; }

struct minor_word_hash {
    uint32_t key[32];
};

constexpr minor_word_hash make_minor_word_hash() {
    minor_word_hash hash{};
    for (const char* const* entry = small_words; *entry != nullptr; ++entry)
        hash.key[minor_slot(packed_word(*entry))] = packed_word(*entry);
    return hash;
}

constexpr minor_word_hash minor_words = make_minor_word_hash();

constexpr bool minor_word_hash_is_perfect() {
    unsigned filled = 0, listed = 0;
    for (uint32_t key : minor_words.key) filled += key != 0;
    for (const char* const* entry = small_words; *entry != nullptr; ++entry) listed += 1;
    return filled == listed;
}
static_assert(minor_word_hash_is_perfect(), "two minor words share a slot");

// The four bytes from `at`; for a word within three bytes of the end of the
// text, the last four bytes of the text moved down to it (n >= 4), so that no
// byte past the text is read.
inline uint32_t packed_at(const byte* in, size_t n, size_t at) {
    const size_t from = at + 4 <= n ? at : n - 4;
    uint32_t packed;
    std::memcpy(&packed, in + from, 4);
    return packed >> (8 * (at - from));
}

// Whether `packed`, the bytes of a word and what follows it, holds a minor
// word in any case; `keep` selects the word's bytes.
inline bool is_minor_word(uint32_t packed, uint32_t keep) {
    const uint32_t key = (packed | 0x20202020u) & keep;
    return minor_words.key[minor_slot(key)] == key;
}

// Lower again each word of a given length that starts at a bit of
// `candidates` and is a minor word. Each may read 4 bytes. Minor words are
// common, so their outcome is not a branch.
template <uint32_t keep>
inline void lower_minor_words_of(const byte* in, byte* out, uint64_t candidates) {
    while (candidates != 0) {
        const unsigned p = ctz64(candidates);
        uint32_t packed;
        std::memcpy(&packed, in + p, 4);
        out[p] ^= static_cast<byte>(is_minor_word(packed, keep) ? case_bit : 0);
        candidates &= candidates - 1;
    }
}

// What the minor-word pass needs of a chunk, bit p for byte at + p.
struct title_chunk {
    size_t at;
    uint64_t starts;      // letters that start a word (raised by the vector pass)
    uint64_t before;      // the byte before is a separator, or p is the text's start
    uint64_t separators;  // the byte is a separator or lies past the text
};

// Lower the minor words of a chunk again; `next` holds the separators of the
// bytes that follow it. The first word of the text keeps its capital.
inline void lower_minor_words(const byte* in, byte* out, size_t n, const title_chunk& c, uint64_t next,
                              bool& first_word) {
    // Bit p of ends_k: the word starting at p could end after k bytes.
    const uint64_t ends_1 = (c.separators >> 1) | (next << 63);
    const uint64_t ends_2 = (c.separators >> 2) | (next << 62);
    const uint64_t ends_3 = (c.separators >> 3) | (next << 61);
    uint64_t candidates = c.starts & (ends_1 | ends_2 | ends_3);
    if (first_word) {
        const uint64_t word_starts = c.before & ~c.separators;
        if (word_starts != 0) {
            candidates &= ~(word_starts & (~word_starts + 1));
            first_word = false;
        }
    }
    // Words that start within 3 bytes of the NUL must not read 4 bytes.
    const size_t left = n - c.at;
    const uint64_t near_end = left >= 64 + 2 ? 0 : left <= 2 ? ~uint64_t{0} : ~low_bits(static_cast<unsigned>(left - 2));
    const uint64_t length_1 = candidates & ends_1, length_2 = candidates & ends_2 & ~ends_1;
    const uint64_t length_3 = candidates & ~(ends_1 | ends_2);
    lower_minor_words_of<0xFFu>(in + c.at, out + c.at, length_1 & ~near_end);
    lower_minor_words_of<0xFFFFu>(in + c.at, out + c.at, length_2 & ~near_end);
    lower_minor_words_of<0xFFFFFFu>(in + c.at, out + c.at, length_3 & ~near_end);
    for (uint64_t last = candidates & near_end; last != 0; last &= last - 1) {
        const size_t at = c.at + ctz64(last);  // a word of 1 or 2 bytes
        const bool two = at + 1 < n && !is_title_separator(in[at + 1]);
        const uint32_t packed = in[at] | (two ? uint32_t{in[at + 1]} << 8 : 0u);
        out[at] ^= static_cast<byte>(is_minor_word(packed, two ? 0xFFFFu : 0xFFu) ? case_bit : 0);
    }
}

// A text of one or two blocks: the first block and the last (which may
// overlap it) give the masks of the whole text, and each short word is
// looked up once. The end of the text counts as a separator.
inline void title_short(const byte* in, byte* out, size_t n) {
    const size_t last = n - block;
    const vec a = load(in), c = load(in + last);
    const vec before_c = last == 0 ? simd::shift_in(c, ' ') : load(in + last - 1);
    const uint64_t separators = uint64_t{simd::bits(title_separators(a))} |
                                uint64_t{simd::bits(title_separators(c))} << last |
                                ~low_bits(static_cast<unsigned>(n));
    const uint64_t before = (separators << 1) | 1;
    const uint64_t words = before & ~separators;
    const uint64_t first = words & (~words + 1);  // the first word keeps its capital
    const vec start_a = v_and(title_separators(simd::shift_in(a, ' ')), letter_case_bit(a));
    const vec start_c = v_and(title_separators(before_c), letter_case_bit(c));
    store(out, v_xor(v_or(a, letter_case_bit(a)), start_a));
    store(out + last, v_xor(v_or(c, letter_case_bit(c)), start_c));
    uint64_t candidates = words & ~first & ((separators >> 1) | (separators >> 2) | (separators >> 3));
    while (candidates != 0) {
        const unsigned p = ctz64(candidates);
        const unsigned length = ctz64(separators >> p);  // 1 to 3
        const uint32_t keep = (uint32_t{1} << (8 * length)) - 1;
        out[p] ^= static_cast<byte>(is_minor_word(packed_at(in, n, p), keep) ? case_bit : 0);
        candidates &= candidates - 1;
    }
}

inline void title_v(const byte* in, byte* out, size_t n) {
    bool first_word = true;
    if (n <= 2 * block) return title_short(in, out, n);
    title_chunk previous{};
    bool have_previous = false;
    const auto convert_chunk = [&](const chunk_span& span, size_t done) {
        uint64_t before = 0, starts = 0;
        for (int k = 0; k < span.blocks; ++k) {
            const size_t at = span.base + span.offset[k];
            const vec v = load(in + at);
            const vec separator_before = title_separators(at == 0 ? simd::shift_in(v, ' ') : load(in + at - 1));
            const vec letter = letters(v);
            const vec start = v_and(separator_before, letter);
            store(out + at, v_xor(v_or(v, v_and(letter, splat(case_bit))), v_and(start, splat(case_bit))));
            before |= uint64_t{simd::bits(separator_before)} << span.offset[k];
            starts |= uint64_t{simd::bits(start)} << span.offset[k];
        }
        before >>= span.skip;
        starts >>= span.skip;
        const unsigned length = span.valid - span.skip;
        uint64_t separators = before >> 1;  // the last byte's own is not known yet
        if (done + length == n) {
            separators |= ~low_bits(length);
            if (is_title_separator(in[n - 1])) separators |= uint64_t{1} << (length - 1);
        }
        if (have_previous) {
            previous.separators |= (before & 1) << 63;
            lower_minor_words(in, out, n, previous, separators, first_word);
        }
        previous = {done, starts, before, separators};
        have_previous = true;
    };
    size_t done = 0;
    for (; done + 64 <= n; done += 64) convert_chunk(full_chunk(done), done);
    if (done < n) convert_chunk(last_chunk(n, done), done);
    lower_minor_words(in, out, n, previous, ~uint64_t{0}, first_word);
}

#endif  // MORVEL_TIER_SHUFFLE

// The tier's styles over a span of at least one block. A span from the
// start of a text, in whole mode and ending it, takes the vector form; any
// other takes the plain form for now.
inline bool fresh(const carry& state, mode m, bool last) {
    return m == mode::whole && last && state.odd == false && state.capital_pending && state.after_separator &&
           state.after_title_separator && state.first_word;
}

template <void (*vector_form)(const byte*, byte*, size_t), span_fn plain_form, bool stateless>
size_t span(const byte* in, byte* out, size_t n, carry& state, mode m, bool last) {
    if (!stateless && !fresh(state, m, last)) return plain_form(in, out, n, state, m, last);
    vector_form(in, out, n);
    return n;
}

void lower_whole(const byte* in, byte* out, size_t n) { per_byte<lower_op>(in, out, n); }
void upper_whole(const byte* in, byte* out, size_t n) { per_byte<upper_op>(in, out, n); }
void inverse_whole(const byte* in, byte* out, size_t n) { per_byte<inverse_op>(in, out, n); }
void alternating_whole(const byte* in, byte* out, size_t n) { per_byte<alternating_v>(in, out, n); }

void capitalized_whole(const byte* in, byte* out, size_t n) {
    const vec first = load(in);
    store(out, capitalized_v(first, simd::shift_in(first, ' ')));
    store_blocks(out, n, block, [in](size_t at, vec) { return capitalized_v(load(in + at), load(in + at - 1)); });
}

void sentence_whole(const byte* in, byte* out, size_t n) { sentence_v(in, out, n); }
void title_whole(const byte* in, byte* out, size_t n) { title_v(in, out, n); }

}  // namespace

#define MORVEL_TIER_FORM(name) span<name##_whole, name##_plain, style::name <= style::inverse>,
#define MORVEL_TIER_FROM(name) MORVEL_TIER_FROM_##name,
extern const tier_forms forms = {{MORVEL_STYLES(MORVEL_TIER_FORM)}, {MORVEL_STYLES(MORVEL_TIER_FROM)}};
#undef MORVEL_TIER_FORM
#undef MORVEL_TIER_FROM

}  // namespace morvel::MORVEL_TIER
