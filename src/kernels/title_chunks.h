// Title case on a tier without table look-ups. The vector pass raises every
// letter that starts a word, as capitalized does; then the minor words among
// them are lowered again. Only a word start with a separator (or the end of
// the span) within the next three bytes can be a minor word. Such a word is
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

// The minor words' perfect hash: a key's slot is the top minor_slot_bits bits
// of key * multiplier, where the multiplier is the first of a fixed run of odd
// numbers under which no two minor words share a slot, found here at compile
// time, so that editing the list in plain.h is all a change of the minor
// words needs. With twice as many slots as the list needs, the first few
// numbers of the run already serve.
constexpr unsigned minor_slot_bits = 6;
constexpr unsigned minor_slot_count = 1u << minor_slot_bits;

constexpr unsigned slot_under(uint32_t multiplier, uint32_t key) {
    return static_cast<uint32_t>(key * multiplier) >> (32 - minor_slot_bits);
}

constexpr bool is_perfect_under(uint32_t multiplier) {
    uint64_t taken = 0;
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        const unsigned slot = slot_under(multiplier, packed_word(*entry));
        if ((taken >> slot) & 1u) return false;
        taken |= uint64_t{1} << slot;
    }
    return true;
}

// The run: the golden ratio's fraction in 32 bits, stepped by twice as much
// (a Weyl sequence, which spreads its members over every bit).
constexpr uint32_t find_minor_multiplier() {
    for (uint32_t k = 0; k < 4096; ++k) {
        const uint32_t multiplier = (0x9E3779B9u + k * 0x3C6EF372u) | 1u;
        if (is_perfect_under(multiplier)) return multiplier;
    }
    return 0;
}

constexpr uint32_t minor_multiplier = find_minor_multiplier();
static_assert(minor_multiplier != 0, "no multiplier of the run gives each minor word a slot of its own");

constexpr unsigned minor_slot(uint32_t key) { return slot_under(minor_multiplier, key); }

struct minor_word_hash {
    uint32_t key[minor_slot_count];
};

constexpr minor_word_hash make_minor_word_hash() {
    minor_word_hash hash{};
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry)
        hash.key[minor_slot(packed_word(*entry))] = packed_word(*entry);
    return hash;
}

constexpr minor_word_hash minor_word_keys = make_minor_word_hash();

// The four bytes from `at`; for a word within three bytes of the end of the
// span, the last four bytes of the span moved down to it (n >= 4), so that no
// byte past the span is read.
inline uint32_t packed_at(const byte* in, size_t n, size_t at) {
    const size_t from = at + 4 <= n ? at : n - 4;
    uint32_t packed;
    std::memcpy(&packed, in + from, 4);
    return packed >> (8 * (at - from));
}

// Whether `packed`, the bytes of a word and what follows it, holds a minor
// word in any case; `keep` selects the word's bytes.
inline bool is_packed_minor_word(uint32_t packed, uint32_t keep) {
    const uint32_t key = (packed | 0x20202020u) & keep;
    return minor_word_keys.key[minor_slot(key)] == key;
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
        out[p] ^= static_cast<byte>(is_packed_minor_word(packed, keep) ? case_bit : 0);
        candidates &= candidates - 1;
    }
}

// What the minor-word pass needs of a chunk, bit p for byte at + p.
struct title_chunk {
    size_t at;
    uint64_t starts;      // letters that start a word (raised by the vector pass)
    uint64_t before;      // the byte before is a separator, or p is the span's start after one
    uint64_t separators;  // the byte is a separator or lies past the span
    uint64_t newlines;    // the byte is a newline (by lines only)
};

// Lower the minor words of a chunk again; `next` holds the separators of the
// bytes that follow it. The first word (of each text) keeps its capital;
// `pending` is whether it has not started yet.
template <mode m>
inline void lower_minor_words(const byte* in, byte* out, size_t n, const title_chunk& c, uint64_t next,
                              bool& pending) {
    // Bit p of ends_k: the word starting at p could end after k bytes.
    const uint64_t ends_1 = (c.separators >> 1) | (next << 63);
    const uint64_t ends_2 = (c.separators >> 2) | (next << 62);
    const uint64_t ends_3 = (c.separators >> 3) | (next << 61);
    uint64_t candidates = c.starts & (ends_1 | ends_2 | ends_3);
    candidates &= ~first_after(c.before & ~c.separators, c.newlines, pending);
    // Words that start within 4 bytes of the span's end must not read 4 bytes.
    const size_t left = n - c.at;
    const uint64_t near_end = left >= 64 + 3 ? 0 : left <= 3 ? ~uint64_t{0} : ~low_bits(static_cast<unsigned>(left - 3));
    const uint64_t length_1 = candidates & ends_1, length_2 = candidates & ends_2 & ~ends_1;
    const uint64_t length_3 = candidates & ~(ends_1 | ends_2);
    lower_minor_words_of<0xFFu>(in + c.at, out + c.at, length_1 & ~near_end);
    lower_minor_words_of<0xFFFFu>(in + c.at, out + c.at, length_2 & ~near_end);
    lower_minor_words_of<0xFFFFFFu>(in + c.at, out + c.at, length_3 & ~near_end);
    for (uint64_t last = candidates & near_end; last != 0; last &= last - 1) {
        const size_t at = c.at + ctz64(last);  // a word of 1 to 3 bytes
        size_t length = 1;
        while (at + length < n && length < longest_minor_word && !ends_title_word(in[at + length], m)) ++length;
        const uint32_t keep = (uint32_t{1} << (8 * length)) - 1;
        out[at] ^= static_cast<byte>(is_packed_minor_word(packed_at(in, n, at), keep) ? case_bit : 0);
    }
}

// A span of one or two blocks: the first block and the last (which may
// overlap it) give the masks of the whole span, and each short word is
// looked up once. What lies past the span counts as a separator.
template <mode m>
MORVEL_INLINE void title_short(const byte* in, byte* out, size_t n, carry& state) {
    const size_t last = n - block;
    const byte before_text = before_span(state.after_title_separator);
    const vec a = load(in), c = load(in + last);
    const vec before_c = last == 0 ? simd::shift_in(c, before_text) : load(in + last - 1);
    const uint64_t separators = simd::bits(title_end_lanes<m>(a)) |
                                simd::bits(title_end_lanes<m>(c)) << last | ~low_bits(static_cast<unsigned>(n));
    const uint64_t newlines = simd::bits(text_end_lanes<m>(a)) | simd::bits(text_end_lanes<m>(c)) << last;
    const uint64_t before = (separators << 1) | (state.after_title_separator ? 1 : 0);
    const uint64_t words = before & ~separators;
    bool pending = state.first_word;
    const uint64_t first = first_after(words, newlines, pending);  // first words keep their capital
    const vec start_a = v_and(title_end_lanes<m>(simd::shift_in(a, before_text)), letter_case_bit(a));
    const vec start_c = v_and(title_end_lanes<m>(before_c), letter_case_bit(c));
    store(out, v_xor(v_or(a, letter_case_bit(a)), start_a));
    store(out + last, v_xor(v_or(c, letter_case_bit(c)), start_c));
    uint64_t candidates = words & ~first & ((separators >> 1) | (separators >> 2) | (separators >> 3));
    while (candidates != 0) {
        const unsigned p = ctz64(candidates);
        const unsigned length = ctz64(separators >> p);  // 1 to 3
        const uint32_t keep = (uint32_t{1} << (8 * length)) - 1;
        out[p] ^= static_cast<byte>(is_packed_minor_word(packed_at(in, n, p), keep) ? case_bit : 0);
        candidates &= candidates - 1;
    }
    state.first_word = pending;
}

template <mode m>
inline void title_chunks(const byte* in, byte* out, size_t n, carry& state) {
    const byte before_text = before_span(state.after_title_separator);
    bool pending = state.first_word;
    title_chunk previous{};
    bool have_previous = false;
    for_each_chunk(n, [&](const chunk_span& span, size_t done) {
        uint64_t before = 0, starts = 0, newlines = 0;
        for (int k = 0; k < span.blocks; ++k) {
            const size_t at = span.base + span.offset[k];
            const vec v = load(in + at);
            const vec separator_before =
                title_end_lanes<m>(at == 0 ? simd::shift_in(v, before_text) : load(in + at - 1));
            const vec letter = letters(v);
            const vec start = v_and(separator_before, letter);
            store(out + at, v_xor(v_or(v, v_and(letter, splat(case_bit))), v_and(start, splat(case_bit))));
            before |= simd::bits(separator_before) << span.offset[k];
            starts |= simd::bits(start) << span.offset[k];
            if constexpr (m != mode::nul_free) newlines |= simd::bits(text_end_lanes<m>(v)) << span.offset[k];
        }
        before >>= span.skip;
        starts >>= span.skip;
        newlines >>= span.skip;
        const unsigned length = span.valid - span.skip;
        uint64_t separators = before >> 1;  // the last byte's own is not known yet
        if (done + length == n) {
            separators |= ~low_bits(length);
            if (ends_title_word(in[n - 1], m)) separators |= uint64_t{1} << (length - 1);
        }
        if (have_previous) {
            previous.separators |= (before & 1) << 63;
            lower_minor_words<m>(in, out, n, previous, separators, pending);
        }
        previous = {done, starts, before, separators, newlines};
        have_previous = true;
    });
    lower_minor_words<m>(in, out, n, previous, ~uint64_t{0}, pending);
    state.first_word = pending;
    state.after_title_separator = ends_title_word(in[n - 1], m);
}

MORVEL_INLINE void title_vector_form(const byte* in, byte* out, size_t n, carry& state, mode m) {
    by_mode(m, [&](auto k) {
        if (n <= 2 * block) {
            title_short<k.value>(in, out, n, state);
            state.after_title_separator = ends_title_word(in[n - 1], k.value);
        } else {
            title_chunks<k.value>(in, out, n, state);
        }
        return n;
    });
}
