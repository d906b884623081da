// Generated texts for the tests that compare the library with the reference
// forms: random mixes of the bytes that matter to the styles, runs of words
// (minor words, their near misses, UTF-8) between separators, and sparse texts
// of non-letters with a few terminators and letters. Every generator takes a
// fixed random state, so a failure repeats.
#ifndef MORVEL_TESTS_TEXTS_H
#define MORVEL_TESTS_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace texts {

using rng = std::mt19937;

// The fixed random state every generated test starts from.
constexpr std::uint32_t start_value = 0x6d6f7276u;

inline std::size_t below(rng& r, std::size_t bound) { return bound == 0 ? 0 : r() % bound; }

// Bytes that separate words in one style or the other, end sentences, or lie
// next to the letter ranges.
constexpr const char separators[] = {'\t', '\n', '\r', ' ', '\v', '\f'};
constexpr const char terminators[] = {'.', '!', '?'};
constexpr const char neighbours[] = {'@', '[', '`', '{', '0', '9', ',', ';', ':', '\'', '"', '(', ')', '-', '_'};

// One byte, weighted towards what the styles look at. Never NUL.
inline char mixed_byte(rng& r) {
    const std::size_t kind = below(r, 100);
    if (kind < 25) return static_cast<char>('a' + below(r, 26));
    if (kind < 50) return static_cast<char>('A' + below(r, 26));
    if (kind < 65) return separators[below(r, sizeof separators)];
    if (kind < 73) return terminators[below(r, sizeof terminators)];
    if (kind < 83) return neighbours[below(r, sizeof neighbours)];
    if (kind < 93) return static_cast<char>(0x80 + below(r, 0x80));
    return static_cast<char>(1 + below(r, 255));
}

inline std::string mixed(rng& r, std::size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = mixed_byte(r);
    return s;
}

// Words joined by separators, cut to exactly n bytes.
inline std::string words(rng& r, std::size_t n) {
    static const char* const pool[] = {
        // the minor words, in three cases
        "a", "an", "the", "and", "but", "or", "nor", "for", "yet", "so", "in", "on", "at", "to", "by", "of",
        "up", "as", "is", "if", "it", "A", "AN", "THE", "AND", "BUT", "OR", "NOR", "FOR", "YET", "SO", "IN",
        "ON", "AT", "TO", "BY", "OF", "UP", "AS", "IS", "IF", "IT", "The", "And", "Of", "Is", "aN", "tHe",
        // near misses and ordinary words
        "ifs", "its", "ups", "ands", "into", "thee", "t", "th", "o", "i", "anD,", "the.", "of)", "(a", "x",
        "walk", "PARK", "Hello", "e.g.", "2.0", "3rd", "don't", "well-known", "'quoted'", "end?", "wow!",
        // UTF-8
        "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9", "\xc3\x89T\xc3\x89", "5\xe2\x82\xac", "\xf0\x9f\x98\x80",
    };
    static const char* const gaps[] = {" ", " ", " ", "  ", "\t", "\n", "\r", "\r\n", "\v", "\f", ". ", "? ", "! "};
    std::string s;
    while (s.size() < n) {
        s += pool[below(r, sizeof pool / sizeof pool[0])];
        s += gaps[below(r, sizeof gaps / sizeof gaps[0])];
    }
    s.resize(n);
    return s;
}

// Mostly spaces and digits, with a rare terminator or letter: long runs that
// carry a pending capital or a word start across blocks and chunks.
inline std::string sparse(rng& r, std::size_t n) {
    std::string s(n, ' ');
    for (char& c : s) {
        const std::size_t kind = below(r, 100);
        if (kind < 3) c = terminators[below(r, sizeof terminators)];
        else if (kind < 6) c = static_cast<char>((below(r, 2) ? 'a' : 'A') + below(r, 26));
        else if (kind < 10) c = separators[below(r, sizeof separators)];
        else if (kind < 30) c = static_cast<char>('0' + below(r, 10));
    }
    return s;
}

inline std::string any(rng& r, std::size_t n) {
    switch (below(r, 3)) {
        case 0: return mixed(r, n);
        case 1: return words(r, n);
        default: return sparse(r, n);
    }
}

// A text of any kind with NULs in it, for the conversion core, where a NUL
// ends a text: now and then, at one byte in ten, every other byte (as in
// UTF-16), in runs, or nearly everywhere.
inline std::string with_nuls(rng& r, std::size_t n) {
    std::string s = any(r, n);
    const std::size_t kind = below(r, 5);
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool nul = false;
        switch (kind) {
            case 0: nul = below(r, 100) == 0; break;
            case 1: nul = below(r, 10) == 0; break;
            case 2: nul = i % 2 == 1; break;
            case 3: nul = (i / 7) % 3 == 0; break;
            default: nul = below(r, 10) != 0; break;
        }
        if (nul) s[i] = '\0';
    }
    return s;
}

// A count from the environment (for slow emulators and memory checkers), or
// the default.
inline std::size_t count_from_env(const char* name, std::size_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    return static_cast<std::size_t>(std::strtoull(value, nullptr, 10));
}

}  // namespace texts

#endif  // MORVEL_TESTS_TEXTS_H
