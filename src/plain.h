// The rule of each style as a plain byte loop, and the byte classes and the
// minor-word table that the rules use.
//
// A style writes the converted copy of in[0, n) to out[0, n): it never reads
// past in[n - 1] and never writes out[n]. The plain forms convert short texts,
// every text of a build without vector forms, and they are what every vector
// form must equal.
//
// Everything here has internal linkage, so that each unit (and so each CPU
// tier, compiled with its own flags) has its own copy and the linker can never
// hand one tier a function compiled for another.
#ifndef MORVEL_SRC_PLAIN_H
#define MORVEL_SRC_PLAIN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvel {

using byte = unsigned char;
using std::size_t;
using std::uint32_t;
using std::uint64_t;

using style_fn = void (*)(const byte* in, byte* out, size_t n);

namespace {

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

inline void lower_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = lowered(in[i]);
}

inline void upper_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = raised(in[i]);
}

// Each byte is examined once: a small letter is raised, else a capital lowered.
inline void inverse_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const byte c = in[i];
        out[i] = is_small(c) ? static_cast<byte>(c - case_bit) : lowered(c);
    }
}

// Position counts every byte from 0 and never restarts. Even positions are
// lowered, odd ones raised; nothing is lowered first.
inline void alternating_plain(const byte* in, byte* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = (i % 2 == 0) ? lowered(in[i]) : raised(in[i]);
}

// The first small letter of the text and the first after each terminator is
// raised; only raising a letter consumes the pending capital.
inline void sentence_plain(const byte* in, byte* out, size_t n) {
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
inline void capitalized_plain(const byte* in, byte* out, size_t n) {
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

inline bool is_small_word(const byte* word, size_t length) {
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
inline void title_plain(const byte* in, byte* out, size_t n) {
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

}  // namespace
}  // namespace morvel

#endif
