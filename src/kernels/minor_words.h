// The minor words as the vector forms of title look them up: the tables that
// each kind of tier looks them up in, built here at compile time from the
// list in plain.h, and the limits that each kind of look-up sets on the list,
// each checked below with a message that names the limit a new word breaks.
// Every look-up is on folded bytes: setting the case bit maps a letter of
// either case onto the small one, and no other byte onto a letter.
//
// The limits, from what each look-up can tell apart:
// - every minor word is one to longest_minor_word (3) small letters: each
//   form looks at a word start and the three bytes after it;
// - the words of two letters fall into at most seven groups by their first
//   letter: a group is a bit of a byte, and bit 7 stands for the word of one
//   letter;
// - no two words of three letters share their first letter, which alone
//   looks up the second and third letter its word must have;
// - by 16-entry look-ups (the low four bits of a letter), the letters that a
//   look-up tells apart at each place of a word differ in their low four
//   bits;
// - by the hash of the tiers without look-ups, the words (those of two
//   letters once for each byte that may end them) fit 256 slots under a
//   multiplier of a fixed run (found at compile time);
// - by letter codes (WebAssembly's loop, title_codes.h), the words hold at
//   most 15 letters, each given a code of four bits; the first letters of
//   the words of two letters fall into at most six groups by the letters
//   that may follow them, and no two words of three letters share their
//   first letter.

// The length of a minor word of one to longest_minor_word small letters; 0
// for any other.
constexpr size_t minor_word_length(const char* w) {
    size_t n = 0;
    while (w[n] != '\0') {
        if (!is_small(static_cast<byte>(w[n]))) return 0;
        ++n;
    }
    return n <= longest_minor_word ? n : 0;
}

constexpr bool minor_words_are_small_letters() {
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry)
        if (minor_word_length(*entry) == 0) return false;
    return true;
}
static_assert(minor_words_are_small_letters() && longest_minor_word == 3,
              "a minor word is one to three small letters: the vector forms look three bytes past a word start");

// The groups of the words of two letters, a bit for each first letter.
constexpr unsigned two_letter_groups() {
    bool seen[26] = {};
    unsigned groups = 0;
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry)
        if (minor_word_length(*entry) == 2 && !seen[(*entry)[0] - 'a']) {
            seen[(*entry)[0] - 'a'] = true;
            ++groups;
        }
    return groups;
}
static_assert(two_letter_groups() <= 7,
              "the minor words of two letters start with at most seven letters: each is a bit of a byte whose bit 7 "
              "stands for the word of one letter");

constexpr bool three_letter_words_differ_first() {
    bool seen[26] = {};
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        if (minor_word_length(*entry) != 3) continue;
        if (seen[(*entry)[0] - 'a']) return false;
        seen[(*entry)[0] - 'a'] = true;
    }
    return true;
}
static_assert(three_letter_words_differ_first(),
              "no two minor words of three letters start with the same letter: the first letter looks up the others");

// The bit of the group of a word of two letters by its first letter.
constexpr byte group_bit(const char* word) {
    unsigned groups = 0;
    bool seen[26] = {};
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        if (minor_word_length(*entry) != 2 || seen[(*entry)[0] - 'a']) continue;
        seen[(*entry)[0] - 'a'] = true;
        if ((*entry)[0] == word[0]) return static_cast<byte>(1u << groups);
        ++groups;
    }
    return 0;
}

// By 16-entry look-ups, by the low four bits of each folded byte: for a
// lane's letter, its groups as a first letter (`first`, bit 7 for the word of
// that letter alone) and as a second (`second`), and the second and third
// letter of the word of three that it starts; each place's `*_letter` entry
// holds the letter itself, so that a look-up whose letter differs from the
// folded byte finds nothing. A word of two letters is minor exactly when its
// letters' sets share a bit.
struct minor_sets {
    byte first_letter[16], first[16];  // words of one or two letters
    byte second_letter[16], second[16];
    byte three_letter[16];  // words of three letters
    byte next2[16], next3[16];
    bool exact;  // the letters at each place differ in their low four bits
};

constexpr minor_sets make_minor_sets() {
    minor_sets s{};
    s.exact = true;
    const auto claim = [&s](byte* place, byte c) {
        byte& held = place[c & 15];
        if (held != 0 && held != c) s.exact = false;
        held = c;
        return c & 15;
    };
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        const char* w = *entry;
        const byte c = static_cast<byte>(w[0]);
        switch (minor_word_length(w)) {
            case 1: s.first[claim(s.first_letter, c)] |= 0x80; break;
            case 2:
                s.first[claim(s.first_letter, c)] |= group_bit(w);
                s.second[claim(s.second_letter, static_cast<byte>(w[1]))] |= group_bit(w);
                break;
            default: {
                const unsigned at = claim(s.three_letter, c);
                s.next2[at] = static_cast<byte>(w[1]);
                s.next3[at] = static_cast<byte>(w[2]);
            }
        }
    }
    return s;
}

constexpr minor_sets minor_letter_sets = make_minor_sets();
static_assert(minor_letter_sets.exact,
              "the first letters of the minor words (of one or two letters, and of three), and their second letters, "
              "each differ in their low four bits: the 16-entry look-ups tell them apart by those alone");

// By 64-entry look-ups (the low six bits, which tell the letters apart but
// not a letter from every other byte, so the letters are tested apart): the
// same sets by the letter, and the second and third letter of the word of
// three that a letter starts.
struct minor_tables {
    byte first[64], second[64], next2[64], next3[64];
};

constexpr minor_tables make_minor_tables() {
    minor_tables t{};
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        const char* w = *entry;
        const unsigned c = static_cast<byte>(w[0]) & 63u;
        switch (minor_word_length(w)) {
            case 1: t.first[c] |= 0x80; break;
            case 2:
                t.first[c] |= group_bit(w);
                t.second[static_cast<byte>(w[1]) & 63u] |= group_bit(w);
                break;
            default:
                t.next2[c] = static_cast<byte>(w[1]);
                t.next3[c] = static_cast<byte>(w[2]);
        }
    }
    return t;
}

constexpr minor_tables minor_word_tables = make_minor_tables();

// By letter codes: each letter that a minor word holds gets a code from 1
// to 15 (by its folded byte, from the table of 0x60 to 0x6F or of 0x70 to
// 0x7F), and every other byte 0. By the code of a word's first letter,
// `first` holds in bits 0 to 5 its group among the first letters of the words
// of two letters, where a group is the first letters that the same letters
// may follow, in bit 6 whether it starts a word of three letters, and in bit
// 7 whether it is a word alone; by the code of a second letter, `second`
// holds the groups whose words of two letters it ends, so that two letters
// are a word exactly when their sets meet; and `three` holds, for a first
// letter of a word of three letters, the codes of the other two, the third's
// in the high four bits.
struct minor_code_sets {
    byte low[16], high[16];  // the code of each byte 0x60 to 0x6F and 0x70 to 0x7F, with the case bit set
    byte first[16], second[16], three[16];  // by code
    bool exact;
};

constexpr unsigned minor_groups_of_two = 6;

constexpr minor_code_sets make_minor_code_sets() {
    minor_code_sets s{};
    s.exact = true;
    byte code[256] = {};
    unsigned codes = 0;
    const auto code_of = [&](byte c) {
        if (code[c] == 0) {
            if (codes == 15 || c < 0x60 || c > 0x7F) {
                s.exact = false;
                return byte{0};
            }
            code[c] = static_cast<byte>(++codes);
            (c < 0x70 ? s.low : s.high)[c & 15] = code[c];
        }
        return code[c];
    };
    uint32_t followers[26] = {};  // by first letter: the second letters of its words of two letters
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        const char* w = *entry;
        const size_t length = minor_word_length(w);
        if (length == 0) return s.exact = false, s;
        const byte c0 = code_of(static_cast<byte>(w[0]));
        if (length == 1) {
            s.first[c0] |= 0x80;
        } else if (length == 2) {
            code_of(static_cast<byte>(w[1]));
            followers[w[0] - 'a'] |= uint32_t{1} << (w[1] - 'a');
        } else {
            if (s.first[c0] & 0x40) return s.exact = false, s;
            s.first[c0] |= 0x40;
            s.three[c0] = static_cast<byte>(code_of(static_cast<byte>(w[1])) | code_of(static_cast<byte>(w[2])) << 4);
        }
    }
    uint32_t group[minor_groups_of_two] = {};
    unsigned groups = 0;
    for (unsigned c = 0; c < 26; ++c) {
        if (followers[c] == 0) continue;
        unsigned g = 0;
        while (g < groups && group[g] != followers[c]) ++g;
        if (g == groups) {
            if (groups == minor_groups_of_two) return s.exact = false, s;
            group[groups++] = followers[c];
        }
        s.first[code[c + 'a']] |= static_cast<byte>(1u << g);
        for (unsigned d = 0; d < 26; ++d)
            if ((followers[c] >> d) & 1u) s.second[code[d + 'a']] |= static_cast<byte>(1u << g);
    }
    return s;
}

constexpr minor_code_sets minor_codes = make_minor_code_sets();
static_assert(minor_codes.exact,
              "the minor words hold at most 15 letters; the first letters of those of two letters fall into at most "
              "six groups by the letters that may follow them, and no two of three letters share their first letter "
              "(WebAssembly's letter codes)");

// By pair codes (a tier that loads a chunk as four vectors, title_bits.h):
// each letter that a minor word holds gets a code of four bits, by a 32-entry
// look-up of its folded byte less 'a', and every other byte 0; the code of a
// lane and of the next one, as one byte c0 | c1 << 4, then name a pair of
// bytes exactly. A word of two letters is minor when the pair-table entry at
// c0 ^ c1 holds its pair (no two words of two letters share c0 ^ c1; the
// entries of no word hold a pair whose codes meet at another entry). A word
// of three letters is minor when its first code starts one (those codes are
// the last, from first_triple on) and the triple-table entry at it (less
// first_triple) holds the pair of its second and third letters. The codes are
// found at compile time, by a search that gives each letter in turn the
// first code under which the words of two letters still meet at entries of
// their own.
struct minor_pair_codes {
    byte code[32];     // by folded byte - 'a'
    byte pair[16];     // by c0 ^ c1
    byte triple[16];   // by c0 - first_triple
    byte one;          // the code of the word of one letter; 0xFF for none
    byte first_triple;
    bool exact;
};

constexpr minor_pair_codes make_minor_pair_codes() {
    minor_pair_codes s{};
    bool held[26] = {}, starts_three[26] = {};
    unsigned ones = 0, threes = 0;
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        const char* w = *entry;
        const size_t length = minor_word_length(w);
        for (size_t i = 0; i < length; ++i) held[w[i] - 'a'] = true;
        if (length == 1) ++ones;
        if (length == 3) {
            starts_three[w[0] - 'a'] = true;
            ++threes;
        }
    }
    unsigned other_count = 0, first_count = 0;
    for (unsigned c = 0; c < 26; ++c) {
        if (starts_three[c]) {
            ++first_count;
        } else if (held[c]) {
            ++other_count;
        }
    }
    if (ones > 1 || other_count + first_count > 15 || first_count != threes) return s;
    s.first_triple = static_cast<byte>(16 - first_count);
    // The letters in the order they are given codes: those of the words of
    // two letters first, the ones their exclusive ors constrain.
    byte order[26] = {};
    unsigned count = 0;
    bool placed[26] = {};
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
            const char* w = *entry;
            const size_t length = minor_word_length(w);
            if ((pass == 0) != (length == 2)) continue;
            for (size_t i = 0; i < length; ++i) {
                if (!placed[w[i] - 'a']) order[count++] = static_cast<byte>(w[i] - 'a');
                placed[w[i] - 'a'] = true;
            }
        }
    }
    // A search with backtracking: each letter takes the first free code of
    // its range (a letter that starts a word of three letters, from
    // first_triple on) under which no two words of two letters whose codes
    // are all given meet at one entry.
    byte pair_first[32] = {}, pair_second[32] = {};
    unsigned pairs = 0;
    for (const char* const* entry = minor_words; *entry != nullptr && pairs < 32; ++entry) {
        if (minor_word_length(*entry) != 2) continue;
        pair_first[pairs] = static_cast<byte>((*entry)[0] - 'a');
        pair_second[pairs++] = static_cast<byte>((*entry)[1] - 'a');
    }
    byte code[26] = {};
    unsigned next_code[26] = {};
    unsigned used = 0, depth = 0;
    const auto apart = [&]() {
        unsigned met = 0;
        for (unsigned k = 0; k < pairs; ++k) {
            const unsigned c0 = code[pair_first[k]], c1 = code[pair_second[k]];
            if (c0 == 0 || c1 == 0) continue;
            if ((met >> (c0 ^ c1)) & 1u) return false;
            met |= 1u << (c0 ^ c1);
        }
        return true;
    };
    const auto first_code = [&](unsigned letter) { return starts_three[letter] ? unsigned{s.first_triple} : 1u; };
    const auto last_code = [&](unsigned letter) { return starts_three[letter] ? 15u : s.first_triple - 1u; };
    if (count > 0) next_code[0] = first_code(order[0]);
    while (depth < count) {
        const unsigned letter = order[depth];
        if (code[letter] != 0) {  // back here after the letters past it ran out of codes
            used &= ~(1u << code[letter]);
            code[letter] = 0;
        }
        unsigned c = next_code[depth];
        while (c <= last_code(letter) && ((used >> c) & 1u)) ++c;
        if (c > last_code(letter)) {
            if (depth == 0) return s;  // no codes will do
            --depth;
            continue;
        }
        next_code[depth] = c + 1;
        code[letter] = static_cast<byte>(c);
        used |= 1u << c;
        if (!apart()) continue;
        ++depth;
        if (depth < count) next_code[depth] = first_code(order[depth]);
    }
    {
        s.exact = true;
        for (unsigned c = 0; c < 26; ++c) s.code[c] = code[c];
        // An entry of no word holds a pair whose codes meet elsewhere.
        for (unsigned j = 0; j < 16; ++j) s.pair[j] = static_cast<byte>(j ^ 1);
        s.one = 0xFF;
        for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
            const char* w = *entry;
            const byte c0 = code[w[0] - 'a'];
            switch (minor_word_length(w)) {
                case 1: s.one = c0; break;
                case 2: {
                    const byte c1 = code[w[1] - 'a'];
                    s.pair[c0 ^ c1] = static_cast<byte>(c0 | c1 << 4);
                    break;
                }
                default:
                    s.triple[c0 - s.first_triple] = static_cast<byte>(code[w[1] - 'a'] | code[w[2] - 'a'] << 4);
            }
        }
    }
    return s;
}

// Found only for a tier that looks them up (title_bits.h checks them): the
// search costs every other tier's compiler nothing.
template <class Tier>
constexpr minor_pair_codes minor_pairs_of = make_minor_pair_codes();

// By a hash, for the tiers without look-ups: a word's bytes packed into an
// integer, folded, and its slot the top minor_slot_bits bits of key *
// multiplier, where the multiplier is the first of a fixed run of odd
// numbers under which no two keys share a slot. A word of two letters is
// looked up with the byte after it, which ends it, so that it takes the
// three bytes that a word of three letters takes and one loop looks up both:
// it has a key for each byte that can end it, folded as the letters are.
constexpr uint32_t packed_word(const char* word) {
    uint32_t key = 0;
    for (unsigned i = 0; word[i] != '\0'; ++i) key |= uint32_t{static_cast<byte>(word[i])} << (8 * i);
    return key;
}

// The bytes that end a title word in any mode, folded, as a set.
constexpr byte_set folded_word_ends() {
    byte_set ends{{}, 0};
    for (unsigned c = 0; c < 256; ++c) {
        const byte b = static_cast<byte>(c);
        const byte folded = static_cast<byte>(b | case_bit);
        if ((ends_title_word(b, mode::whole) || ends_title_word(b, mode::lines)) && !ends.has(folded))
            ends = joined(ends, folded);
    }
    return ends;
}
constexpr byte_set minor_word_ends = folded_word_ends();

// Each key: the word alone for one or three letters, the word and an end
// for two.
template <class Key>
constexpr void for_each_minor_key(Key key) {
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        if (minor_word_length(*entry) != 2) {
            key(packed_word(*entry));
        } else {
            for (unsigned k = 0; k < minor_word_ends.count; ++k)
                key(packed_word(*entry) | uint32_t{minor_word_ends.member[k]} << 16);
        }
    }
}

constexpr unsigned minor_slot_bits = 8;
constexpr unsigned minor_slot_count = 1u << minor_slot_bits;

constexpr unsigned slot_under(uint32_t multiplier, uint32_t key) {
    return static_cast<uint32_t>(key * multiplier) >> (32 - minor_slot_bits);
}

constexpr bool is_perfect_under(uint32_t multiplier) {
    bool taken[minor_slot_count] = {};
    bool perfect = true;
    for_each_minor_key([&](uint32_t key) {
        const unsigned slot = slot_under(multiplier, key);
        if (taken[slot]) perfect = false;
        taken[slot] = true;
    });
    return perfect;
}

// The run: the golden ratio's fraction in 32 bits, stepped by twice as much
// (a Weyl sequence, which spreads its members over every bit). With about
// five times as many slots as keys, the first few hundred numbers serve.
constexpr uint32_t find_minor_multiplier() {
    for (uint32_t k = 0; k < 4096; ++k) {
        const uint32_t multiplier = (0x9E3779B9u + k * 0x3C6EF372u) | 1u;
        if (is_perfect_under(multiplier)) return multiplier;
    }
    return 0;
}

constexpr uint32_t minor_multiplier = find_minor_multiplier();
static_assert(minor_multiplier != 0,
              "the keys of the minor words fit the 256 slots of the hash of the tiers without look-ups, each in a "
              "slot of its own");

struct minor_word_hash {
    uint32_t key[minor_slot_count];
};

constexpr minor_word_hash make_minor_word_hash() {
    minor_word_hash hash{};
    for_each_minor_key([&](uint32_t key) { hash.key[slot_under(minor_multiplier, key)] = key; });
    return hash;
}

constexpr minor_word_hash minor_word_keys = make_minor_word_hash();

// Whether `packed`, the bytes of a word and what follows it, holds a minor
// word in any case; `keep` selects the word's bytes, and for a word of two
// letters the byte that ends it.
inline bool is_packed_minor_word(uint32_t packed, uint32_t keep) {
    const uint32_t key = (packed | 0x20202020u) & keep;
    return minor_word_keys.key[slot_under(minor_multiplier, key)] == key;
}
