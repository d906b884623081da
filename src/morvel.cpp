// morvel: seven letter-case styles over NUL-terminated byte strings.
//
// Every converting export runs one frame: reject null, measure, allocate n + 1
// bytes, write the converted copy, end it with NUL. A style is a function that
// writes the converted copy of in[0, n) to out[0, n); it never reads past
// in[n - 1] and never writes out[n].
//
// Each style has a plain form, a byte loop that states its rule. Where the
// compiler targets SSE2 (x86-64) or NEON (AArch64) the exports use a vector
// form instead, which produces the same bytes; building with MORVEL_NO_SIMD
// makes the exports use the plain forms everywhere.

#include "morvel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if !defined(MORVEL_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64))
#define MORVEL_SSE2 1
#include <emmintrin.h>
#elif !defined(MORVEL_NO_SIMD) && (defined(__aarch64__) || defined(_M_ARM64)) && \
    (!defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
#define MORVEL_NEON 1
#include <arm_neon.h>
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace {

using std::size_t;
using std::uint32_t;
using std::uint64_t;
using byte = unsigned char;

// Lowering a capital adds 0x20, raising a small letter subtracts it.
constexpr byte case_bit = 0x20;

constexpr bool is_capital(byte c) { return static_cast<byte>(c - 'A') < 26; }
constexpr bool is_small(byte c) { return static_cast<byte>(c - 'a') < 26; }
constexpr byte lowered(byte c) { return is_capital(c) ? static_cast<byte>(c + case_bit) : c; }
constexpr byte raised(byte c) { return is_small(c) ? static_cast<byte>(c - case_bit) : c; }

// A sentence ends at '.', '!' or '?'; nothing else ends one.
constexpr bool is_terminator(byte c) { return c == '.' || c == '!' || c == '?'; }

// Capitalized words are separated by tab, LF, CR and space.
constexpr bool is_word_separator(byte c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Title words are separated by tab, LF and space; CR belongs to a word.
constexpr bool is_title_separator(byte c) { return c == '\t' || c == '\n' || c == ' '; }

// The minor words that title case keeps in lower case after the first word.
constexpr const char* small_words[] = {
    "a",  "an", "the", "and", "but", "or", "nor", "for", "yet", "so", "in",
    "on", "at", "to",  "by",  "of",  "up", "as",  "is",  "if",  "it", nullptr,
};

using style_fn = void (*)(const byte* in, byte* out, size_t n);

// The conversion frame shared by the seven converting exports.
template <style_fn style>
char* convert(const char* text) noexcept {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    auto* out = static_cast<byte*>(std::malloc(n + 1));
    if (out == nullptr) return nullptr;
    style(reinterpret_cast<const byte*>(text), out, n);
    out[n] = '\0';
    return reinterpret_cast<char*>(out);
}

// ---------------------------------------------------------------------------
// Plain forms
// ---------------------------------------------------------------------------

void lower_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = lowered(in[i]);
}

void upper_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = raised(in[i]);
}

// Each byte is examined once: a small letter is raised, else a capital lowered.
void inverse_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const byte c = in[i];
        out[i] = is_small(c) ? static_cast<byte>(c - case_bit) : lowered(c);
    }
}

// Position counts every byte from 0 and never restarts. Even positions are
// lowered, odd ones raised; nothing is lowered first.
void alternating_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = (i % 2 == 0) ? lowered(in[i]) : raised(in[i]);
}

// The first small letter of the text and the first after each terminator is
// raised; only raising a letter consumes the pending capital.
void sentence_plain(const byte* in, byte* out, size_t n) {
    lower_plain(in, out, n);
    bool pending = true;
    for (size_t i = 0; i < n; ++i) {
        const byte c = out[i];
        if (pending && is_small(c)) {
            out[i] = static_cast<byte>(c - case_bit);
            pending = false;
        } else if (is_terminator(c)) {
            pending = true;
        }
    }
}

// The first byte of every word is raised when it is a small letter; any other
// byte of a word, including its first when that is no letter, ends the start.
void capitalized_plain(const byte* in, byte* out, size_t n) {
    lower_plain(in, out, n);
    bool word_start = true;
    for (size_t i = 0; i < n; ++i) {
        const byte c = out[i];
        if (is_word_separator(c)) {
            word_start = true;
        } else {
            if (word_start && is_small(c)) out[i] = static_cast<byte>(c - case_bit);
            word_start = false;
        }
    }
}

bool is_small_word(const byte* word, size_t length) {
    for (const char* const* entry = small_words; *entry != nullptr; ++entry) {
        if (std::strlen(*entry) == length &&
            std::strncmp(*entry, reinterpret_cast<const char*>(word), length) == 0)
            return true;
    }
    return false;
}

// Every word is raised like capitalized, except that a word after the first
// that is wholly a minor word stays lower case. The first word is raised even
// when it is a minor word, and it counts as the first even when its first
// byte is no letter.
void title_plain(const byte* in, byte* out, size_t n) {
    lower_plain(in, out, n);
    bool first_word = true;
    size_t i = 0;
    while (i < n) {
        if (is_title_separator(out[i])) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < n && !is_title_separator(out[j])) ++j;
        if (first_word || !is_small_word(out + i, j - i)) out[i] = raised(out[i]);
        first_word = false;
        i = j;
    }
}

#if defined(MORVEL_SSE2) || defined(MORVEL_NEON)

// ---------------------------------------------------------------------------
// Vector forms
//
// Texts are converted while they are copied, 16 bytes at a time, from the
// input straight into the result. A text that is not a whole number of blocks
// ends with one more block that overlaps the one before it, recomputed from
// the input, so that no byte past the text is read and no byte loop runs.
// Texts shorter than one block take the plain form.
// ---------------------------------------------------------------------------

constexpr size_t block = 16;

inline unsigned ctz64(uint64_t x) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward64(&index, x);
    return static_cast<unsigned>(index);
#else
    return static_cast<unsigned>(__builtin_ctzll(x));
#endif
}

#if defined(MORVEL_SSE2)

using vec = __m128i;

inline vec load(const byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(byte* p, vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline vec splat(byte c) { return _mm_set1_epi8(static_cast<char>(c)); }
inline vec v_and(vec a, vec b) { return _mm_and_si128(a, b); }
inline vec v_or(vec a, vec b) { return _mm_or_si128(a, b); }
inline vec v_xor(vec a, vec b) { return _mm_xor_si128(a, b); }
inline vec eq(vec v, byte c) { return _mm_cmpeq_epi8(v, splat(c)); }

// 0xFF in each lane whose byte lies in [first, first + count), count <= 128:
// move the range to the top of the signed bytes, [0x80 - count, 0x7F], and
// compare once. Comparing the moved bytes as the greater side lets the
// compare overwrite them, so no copy of the bound is needed.
inline vec in_range(vec v, byte first, byte count) {
    const vec moved = _mm_add_epi8(v, splat(static_cast<byte>(0x80 - first - count)));
    return _mm_cmpgt_epi8(moved, splat(static_cast<byte>(0x7F - count)));
}

// One bit per lane, lane 0 in bit 0.
inline uint32_t bits(vec mask) { return static_cast<uint32_t>(_mm_movemask_epi8(mask)); }

// The block moved up by one lane, with `first` entering lane 0.
inline vec shift_in(vec v, byte first) {
    return _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(first));
}

// 0x20 in the lanes at odd positions, counted from lane 0.
inline vec odd_lanes() { return _mm_set1_epi16(0x2000); }

#else  // MORVEL_NEON

using vec = uint8x16_t;

inline vec load(const byte* p) { return vld1q_u8(p); }
inline void store(byte* p, vec v) { vst1q_u8(p, v); }
inline vec splat(byte c) { return vdupq_n_u8(c); }
inline vec v_and(vec a, vec b) { return vandq_u8(a, b); }
inline vec v_or(vec a, vec b) { return vorrq_u8(a, b); }
inline vec v_xor(vec a, vec b) { return veorq_u8(a, b); }
inline vec eq(vec v, byte c) { return vceqq_u8(v, splat(c)); }

inline vec in_range(vec v, byte first, byte count) {
    return vcltq_u8(vsubq_u8(v, splat(first)), splat(count));
}


inline uint32_t bits(vec mask) {
    static constexpr byte weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weighted = vandq_u8(mask, vld1q_u8(weights));
    const uint32_t low = vaddv_u8(vget_low_u8(weighted));
    const uint32_t high = vaddv_u8(vget_high_u8(weighted));
    return low | (high << 8);
}

inline vec shift_in(vec v, byte first) { return vextq_u8(vdupq_n_u8(first), v, 15); }

inline vec odd_lanes() { return vreinterpretq_u8_u16(vdupq_n_u16(0x2000)); }

#endif

// Either case: setting the case bit folds capitals onto small letters.
inline vec letters(vec v) { return in_range(v_or(v, splat(case_bit)), 'a', 26); }
// The case bit in each lane whose byte lies in [first, first + count).
inline vec case_bit_in_range(vec v, byte first, byte count) { return v_and(in_range(v, first, count), splat(case_bit)); }
inline vec letter_case_bit(vec v) { return case_bit_in_range(v_or(v, splat(case_bit)), 'a', 26); }

inline vec lower_v(vec v) { return v_or(v, case_bit_in_range(v, 'A', 26)); }
inline vec upper_v(vec v) { return v_xor(v, case_bit_in_range(v, 'a', 26)); }
inline vec inverse_v(vec v) { return v_xor(v, letter_case_bit(v)); }

// odd holds 0x20 in the lanes at odd text positions. Flipping the case bit
// there turns "raise" into "lower", and the letters stay letters.
inline vec alternating_v(vec v, vec odd) { return v_xor(lower_v(v_xor(v, odd)), odd); }

// The lanes of a block that start at an odd or even position.
inline vec phase(size_t start) {
    return (start % 2 == 0) ? odd_lanes() : v_xor(odd_lanes(), splat(case_bit));
}

// Store block(at, odd) at every block of out[first, n), first + 16 <= n or
// first == n: whole blocks four at a time, then one at a time, then one that
// ends at n and overlaps the block before it. `odd` holds the case bit in the
// lanes at odd text positions. Each group of four is loaded before any of it
// is stored.
template <class Block>
inline void store_blocks(byte* out, size_t n, size_t first, Block block_at) {
    const vec odd = phase(0);
    size_t i = first;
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
template <vec (*op)(vec, vec), style_fn plain>
void per_byte_v(const byte* in, byte* out, size_t n) {
    if (n < block) return plain(in, out, n);
    store_blocks(out, n, 0, [in](size_t at, vec odd) { return op(load(in + at), odd); });
}

inline vec lower_op(vec v, vec) { return lower_v(v); }
inline vec upper_op(vec v, vec) { return upper_v(v); }
inline vec inverse_op(vec v, vec) { return inverse_v(v); }

void lower_fast(const byte* in, byte* out, size_t n) { per_byte_v<lower_op, lower_plain>(in, out, n); }
void upper_fast(const byte* in, byte* out, size_t n) { per_byte_v<upper_op, upper_plain>(in, out, n); }
void inverse_fast(const byte* in, byte* out, size_t n) { per_byte_v<inverse_op, inverse_plain>(in, out, n); }
void alternating_fast(const byte* in, byte* out, size_t n) {
    per_byte_v<alternating_v, alternating_plain>(in, out, n);
}

// Capitalized: a letter is raised when the byte before it is a separator (or
// it is the first byte). The byte before each lane comes from reloading the
// block one byte earlier; the first block shifts a separator in instead.
inline vec word_separators(vec v) {
    return v_or(v_or(in_range(v, '\t', 2), eq(v, '\r')), eq(v, ' '));  // tab and LF are adjacent
}

inline vec capitalized_v(vec v, vec before) {
    const vec bit = letter_case_bit(v);
    const vec start = v_and(word_separators(before), bit);
    return v_xor(v_or(v, bit), start);  // lowered, then the starts raised
}

void capitalized_fast(const byte* in, byte* out, size_t n) {
    if (n < block) return capitalized_plain(in, out, n);
    const vec first = load(in);
    store(out, capitalized_v(first, shift_in(first, ' ')));
    store_blocks(out, n, block, [in](size_t at, vec) { return capitalized_v(load(in + at), load(in + at - 1)); });
}

// Sentence and title case look at a run of bytes whole, so they work on
// chunks of 64 bytes described by bit masks (bit k for byte k of the chunk).
// A chunk is four blocks at the given offsets; the last chunk of a text of
// 64 bytes or more overlaps the chunk before it, and a shorter text has as
// many blocks as it needs, placed at min(16 k, n - 16), so the blocks always
// cover the chunk without reading past the text. Results of one chunk that
// change single bytes are applied only after the next chunk has been stored,
// because an overlapping chunk stores its bytes again.
struct chunk_span {
    size_t base;        // index of bit 0
    size_t offset[4];   // of each block, from base
    int blocks;         // 4, or fewer for a text shorter than a chunk
    unsigned skip;      // low bits already done by the chunk before
    unsigned valid;     // bits of the chunk that lie in the text
};

inline uint64_t low_bits(unsigned count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// A whole chunk of 64 bytes at `done`.
inline chunk_span full_chunk(size_t done) { return {done, {0, 16, 32, 48}, 4, 0, 64}; }

// The last chunk, for the n - done < 64 bytes that follow `done` (n >= 16).
inline chunk_span last_chunk(size_t n, size_t done) {
    if (n >= 64) return {n - 64, {0, 16, 32, 48}, 4, static_cast<unsigned>(done - (n - 64)), 64};
    const size_t last = n - block;
    const int blocks = static_cast<int>((n + block - 1) / block);
    return {0, {0, 16 < last ? 16 : last, 32 < last ? 32 : last, last}, blocks, 0, static_cast<unsigned>(n)};
}

// Flip the case bit of the bytes named by a mask.
inline void flip_bits(byte* base, uint64_t mask) {
    while (mask != 0) {
        base[ctz64(mask)] ^= case_bit;
        mask &= mask - 1;
    }
}

inline vec terminators(vec v) { return v_or(v_or(eq(v, '.'), eq(v, '!')), eq(v, '?')); }

// Sentence: with L the letters and T the terminators of a chunk, adding T to
// the non-letters ~L sends a carry from each terminator across the
// non-letters that follow it; it lands in the first letter after them, which
// is the letter to raise. The carry into bit 0 is the pending capital, and the
// carry out of bit 63 is the pending capital of the next chunk.
void sentence_fast(const byte* in, byte* out, size_t n) {
    if (n < block) return sentence_plain(in, out, n);
    uint64_t pending = 1;
    uint64_t raise = 0;
    byte* raise_base = out;
    const auto convert_chunk = [&](const chunk_span& span) {
        uint64_t letter_bits = 0, terminator_bits = 0;
        for (int k = 0; k < span.blocks; ++k) {
            const size_t at = span.base + span.offset[k];
            const vec v = load(in + at);
            const vec letter = letters(v);
            store(out + at, v_or(v, v_and(letter, splat(case_bit))));
            letter_bits |= uint64_t{bits(letter)} << span.offset[k];
            terminator_bits |= uint64_t{bits(terminators(v))} << span.offset[k];
        }
        flip_bits(raise_base, raise);
        letter_bits >>= span.skip;
        terminator_bits >>= span.skip;
        const uint64_t others = ~letter_bits;
        const uint64_t sum = others + terminator_bits;
        const uint64_t carry_out = (sum < others) ? 1 : 0;
        const uint64_t total = sum + pending;
        pending = carry_out | ((total < sum) ? 1 : 0);
        raise = total & letter_bits;
        raise_base = out + span.base + span.skip;
    };
    size_t done = 0;
    for (; done + 64 <= n; done += 64) convert_chunk(full_chunk(done));
    if (done < n) convert_chunk(last_chunk(n, done));
    flip_bits(raise_base, raise);
}

// Title case. The vector pass raises every letter that starts a word, as
// capitalized does; then the minor words among them are lowered again. A minor
// word has at most three bytes, so only a word start with a separator (or the
// end of the text) within the next three bytes can be one. Such a word is
// looked up by its bytes packed into an integer, with the case bit set (which
// maps a letter of either case onto the small one and no other byte onto a
// letter), in a perfect hash of the minor words.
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

inline vec title_separators(vec v) { return v_or(in_range(v, '\t', 2), eq(v, ' ')); }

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

void title_fast(const byte* in, byte* out, size_t n) {
    if (n < block) return title_plain(in, out, n);
    bool first_word = true;
    title_chunk previous{};
    bool have_previous = false;
    const auto convert_chunk = [&](const chunk_span& span, size_t done) {
        uint64_t before = 0, starts = 0;
        for (int k = 0; k < span.blocks; ++k) {
            const size_t at = span.base + span.offset[k];
            const vec v = load(in + at);
            const vec separator_before = title_separators(at == 0 ? shift_in(v, ' ') : load(in + at - 1));
            const vec letter = letters(v);
            const vec start = v_and(separator_before, letter);
            store(out + at, v_xor(v_or(v, v_and(letter, splat(case_bit))), v_and(start, splat(case_bit))));
            before |= uint64_t{bits(separator_before)} << span.offset[k];
            starts |= uint64_t{bits(start)} << span.offset[k];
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

#endif  // vector forms

#if defined(MORVEL_SSE2) || defined(MORVEL_NEON)
constexpr style_fn lower_style = lower_fast;
constexpr style_fn upper_style = upper_fast;
constexpr style_fn inverse_style = inverse_fast;
constexpr style_fn alternating_style = alternating_fast;
constexpr style_fn sentence_style = sentence_fast;
constexpr style_fn capitalized_style = capitalized_fast;
constexpr style_fn title_style = title_fast;
#else
constexpr style_fn lower_style = lower_plain;
constexpr style_fn upper_style = upper_plain;
constexpr style_fn inverse_style = inverse_plain;
constexpr style_fn alternating_style = alternating_plain;
constexpr style_fn sentence_style = sentence_plain;
constexpr style_fn capitalized_style = capitalized_plain;
constexpr style_fn title_style = title_plain;
#endif

constexpr char version_text[] = MORVEL_VERSION;

}  // namespace

extern "C" {

MORVEL_API const char* morvel_version(void) { return version_text; }
MORVEL_API char* morvel_lower(const char* text) { return convert<lower_style>(text); }
MORVEL_API char* morvel_upper(const char* text) { return convert<upper_style>(text); }
MORVEL_API char* morvel_inverse(const char* text) { return convert<inverse_style>(text); }
MORVEL_API char* morvel_alternating(const char* text) { return convert<alternating_style>(text); }
MORVEL_API char* morvel_sentence(const char* text) { return convert<sentence_style>(text); }
MORVEL_API char* morvel_capitalized(const char* text) { return convert<capitalized_style>(text); }
MORVEL_API char* morvel_title(const char* text) { return convert<title_style>(text); }
MORVEL_API void morvel_free(char* result) { std::free(result); }

}  // extern "C"
