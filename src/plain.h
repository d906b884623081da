// The rule of each style as a plain byte loop, the byte sets and the
// minor-word table that the rules use, and the state a style carries from one
// span of a text to the next.
//
// A style converts a span in[0, n) of a text into out[0, n) from the state
// the bytes before the span left: it never reads past in[n - 1] and never
// writes out[n]. The plain forms convert short texts, every text of a build
// without vector forms, and they are what every vector form must equal.
//
// The rules are restated, for their own users, by the tool's help and man
// page (tools/morvel.cpp, docs/morvel.1) and the README; and, as oracles, by
// the tests' reference forms (tests/reference.h for the C++ tests and the
// fuzz target, tests/reference.py for the Python and tool tests), which are
// kept apart on purpose so that a fault here cannot hide itself. The
// benchmark's plain rows run these forms.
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

// Where a text stands after the bytes converted so far: all that a style
// needs of them to convert the bytes that follow. A text starts from
// `carry{}`. Each member belongs to one style and is described at its rule
// below; lower, upper and inverse carry nothing.
struct carry {
    bool odd = false;                   // alternating
    bool capital_pending = true;        // sentence
    bool after_separator = true;        // capitalized
    bool after_title_separator = true;  // title
    bool first_word = true;             // title
};

// What ends a text inside a span: in mode::whole a NUL, and in mode::lines a
// NUL or a newline. The byte after it starts the next text, from carry{}, so
// that the position, the pending capital, the word start and the first word
// start again; the byte itself is converted as the last byte of its text (it
// is no letter, so it stays as it is). A span with no such byte converts as
// one piece of one text. mode::nul_free is for a text known to hold no NUL,
// such as an export's: nothing in it ends a text, so its forms look for
// nothing.
enum class mode : unsigned char { whole, lines, nul_free };

// A form of a style over one span; it returns how many bytes it converted.
using span_fn = size_t (*)(const byte* in, byte* out, size_t n, carry& state, mode m, bool last);

// A small set of bytes, written once here; the vector forms derive their
// compares and tables from it at compile time.
struct byte_set {
    byte member[6];
    unsigned count;
    constexpr bool has(byte c) const {
        for (unsigned k = 0; k < count; ++k)
            if (member[k] == c) return true;
        return false;
    }
};

namespace {

// Lowering a capital adds 0x20, raising a small letter subtracts it.
constexpr byte case_bit = 0x20;

constexpr bool is_capital(byte c) { return static_cast<byte>(c - 'A') < 26; }
constexpr bool is_small(byte c) { return static_cast<byte>(c - 'a') < 26; }
constexpr byte lowered(byte c) { return is_capital(c) ? static_cast<byte>(c + case_bit) : c; }
constexpr byte raised(byte c) { return is_small(c) ? static_cast<byte>(c - case_bit) : c; }

// A sentence ends at '.', '!' or '?'; nothing else ends one.
constexpr byte_set terminators = {{'.', '!', '?'}, 3};

// Capitalized words are separated by tab, LF, CR and space.
constexpr byte_set word_separators = {{'\t', '\n', '\r', ' '}, 4};

// Title words are separated by tab, LF and space; CR belongs to a word.
constexpr byte_set title_separators = {{'\t', '\n', ' '}, 3};

constexpr bool is_terminator(byte c) { return terminators.has(c); }
constexpr bool is_word_separator(byte c) { return word_separators.has(c); }
constexpr bool is_title_separator(byte c) { return title_separators.has(c); }

// Whether c ends a text in mode m (see mode).
constexpr bool ends_text(byte c, mode m) { return m != mode::nul_free && (c == 0 || (m == mode::lines && c == '\n')); }

// Whether c ends a title word: a title separator, or the end of a text.
constexpr bool ends_title_word(byte c, mode m) { return is_title_separator(c) || ends_text(c, m); }

// The minor words that title case keeps in lower case after the first word.
constexpr const char* minor_words[] = {
    "a",  "an", "the", "and", "but", "or", "nor", "for", "yet", "so", "in",
    "on", "at", "to",  "by",  "of",  "up", "as",  "is",  "if",  "it", nullptr,
};

// The longest minor word: a title span cannot tell a word start this close
// to its end from a minor word's until it sees what follows.
constexpr size_t longest_minor_word = 3;

constexpr bool minor_words_are_short() {
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        size_t length = 0;
        while ((*entry)[length] != '\0') ++length;
        if (length == 0 || length > longest_minor_word) return false;
    }
    return true;
}
static_assert(minor_words_are_short(), "every minor word has one to longest_minor_word bytes");

inline size_t lower_plain(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    for (size_t i = 0; i < n; ++i) out[i] = lowered(in[i]);
    return n;
}

inline size_t upper_plain(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    for (size_t i = 0; i < n; ++i) out[i] = raised(in[i]);
    return n;
}

// Each byte is examined once: a small letter is raised, else a capital lowered.
inline size_t inverse_plain(const byte* in, byte* out, size_t n, carry&, mode, bool) {
    for (size_t i = 0; i < n; ++i) {
        const byte c = in[i];
        out[i] = is_small(c) ? static_cast<byte>(c - case_bit) : lowered(c);
    }
    return n;
}

// Position counts every byte of a text from 0. Even positions are lowered,
// odd ones raised; nothing is lowered first. Carried: `odd`, whether the next
// byte stands at an odd position.
inline size_t alternating_plain(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    bool odd = state.odd;
    for (size_t i = 0; i < n; ++i) {
        const byte c = in[i];
        out[i] = odd ? raised(c) : lowered(c);
        odd = !odd && !ends_text(c, m);
    }
    state.odd = odd;
    return n;
}

// The first small letter of the text and the first after each terminator is
// raised; only raising a letter consumes the pending capital. Carried:
// `capital_pending`, whether the next small letter is raised.
inline size_t sentence_plain(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    bool pending = state.capital_pending;
    for (size_t i = 0; i < n; ++i) {
        const byte c = lowered(in[i]);
        if (pending && is_small(c)) {
            out[i] = static_cast<byte>(c - case_bit);
            pending = false;
        } else {
            out[i] = c;
            if (is_terminator(c) || ends_text(c, m)) pending = true;
        }
    }
    state.capital_pending = pending;
    return n;
}

// The first byte of every word is raised when it is a small letter; any other
// byte of a word, including its first when that is no letter, ends the start.
// Carried: `after_separator`, whether the byte before was a separator (or
// there was none). A newline separates words, so lines change nothing; the
// end of a text is a word's end too.
inline size_t capitalized_plain(const byte* in, byte* out, size_t n, carry& state, mode m, bool) {
    bool word_start = state.after_separator;
    for (size_t i = 0; i < n; ++i) {
        const byte c = lowered(in[i]);
        if (is_word_separator(c) || ends_text(c, m)) {
            out[i] = c;
            word_start = true;
        } else {
            out[i] = word_start ? raised(c) : c;
            word_start = false;
        }
    }
    state.after_separator = word_start;
    return n;
}

inline bool is_minor_word(const byte* word, size_t length) {
    for (const char* const* entry = minor_words; *entry != nullptr; ++entry) {
        if (std::strlen(*entry) == length &&
            std::strncmp(*entry, reinterpret_cast<const char*>(word), length) == 0)
            return true;
    }
    return false;
}

// Every word is raised like capitalized, except that a word after the first
// that is wholly a minor word stays lower case. The first word is raised even
// when it is a minor word, and it counts as the first even when its first
// byte is no letter. Carried: `after_title_separator`, whether the byte
// before was a title separator (or there was none), and `first_word`, whether
// no word has started yet. A span that is not the text's last holds back the
// start of a last word of at most three bytes: until its end is seen it may
// be a minor word. The byte that ends a text ends its last word too, as a
// separator does.
inline size_t title_plain(const byte* in, byte* out, size_t n, carry& state, mode m, bool last) {
    for (size_t i = 0; i < n; ++i) out[i] = lowered(in[i]);
    bool first_word = state.first_word;
    size_t i = 0;
    if (!state.after_title_separator)  // the rest of a word begun before the span
        while (i < n && !ends_title_word(out[i], m)) ++i;
    while (i < n) {
        if (ends_title_word(out[i], m)) {
            if (ends_text(out[i], m)) first_word = true;
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < n && !ends_title_word(out[j], m)) ++j;
        if (j == n && !last && j - i <= longest_minor_word) {
            state.after_title_separator = true;
            state.first_word = first_word;
            return i;
        }
        if (first_word || !is_minor_word(out + i, j - i)) out[i] = raised(out[i]);
        first_word = false;
        i = j;
    }
    state.after_title_separator = n == 0 ? state.after_title_separator : ends_title_word(out[n - 1], m);
    state.first_word = first_word;
    return n;
}

}  // namespace
}  // namespace morvel

#endif
