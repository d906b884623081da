// Plain reference forms of the seven styles, written for the tests from the
// rules of each style and kept deliberately simple: one byte at a time, no
// tables, no tricks. The library's results are compared with these, in the
// tests and in the fuzz target.
//
// They are the oracle apart from src/plain.h: tests/core_test.cpp holds every
// vector tier to plain.h, and these forms hold plain.h itself (through the
// exports) to the rules, so that a fault in plain.h, which every tier would
// share, still shows. So they share nothing with src/ and are written another
// way: a whole text at once, no carried state, title case by whole words.
#ifndef MORVEL_TESTS_REFERENCE_H
#define MORVEL_TESTS_REFERENCE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace ref {

inline bool is_capital(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_small(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The only two changes any style makes to a byte.
inline char lowered(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_capital(b) ? static_cast<char>(b + 0x20) : c;
}
inline char raised(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_small(b) ? static_cast<char>(b - 0x20) : c;
}

inline std::string lower(std::string_view in) {
    std::string out(in);
    for (char& c : out) c = lowered(c);
    return out;
}

inline std::string upper(std::string_view in) {
    std::string out(in);
    for (char& c : out) c = raised(c);
    return out;
}

inline std::string inverse(std::string_view in) {
    std::string out(in);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (is_small(b)) c = raised(c);
        else if (is_capital(b)) c = lowered(c);
    }
    return out;
}

// Position counts every byte from 0; even positions lowered, odd raised.
inline std::string alternating(std::string_view in) {
    std::string out(in);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (i % 2 == 0) ? lowered(out[i]) : raised(out[i]);
    return out;
}

// A sentence ends at '.', '!' or '?'. The first small letter of the text and
// the first small letter after a terminator, wherever it stands, is raised.
inline std::string sentence(std::string_view in) {
    std::string out = lower(in);
    bool pending = true;
    for (char& c : out) {
        if (pending && is_small(static_cast<unsigned char>(c))) {
            c = raised(c);
            pending = false;
        } else if (c == '.' || c == '!' || c == '?') {
            pending = true;
        }
    }
    return out;
}

// Words are separated by tab, LF, CR and space; the first byte of each word is
// raised when it is a letter.
inline std::string capitalized(std::string_view in) {
    std::string out = lower(in);
    bool start = true;
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            start = true;
        } else {
            if (start) c = raised(c);
            start = false;
        }
    }
    return out;
}

inline bool is_minor_word(std::string_view word) {
    static const char* const minor[] = {"a",  "an", "the", "and", "but", "or", "nor",
                                        "for", "yet", "so", "in",  "on",  "at", "to",
                                        "by", "of", "up", "as",  "is",  "if", "it"};
    for (const char* m : minor)
        if (word == m) return true;
    return false;
}

// Words are separated by tab, LF and space (CR belongs to a word). Every word's
// first byte is raised, except a word after the first that is wholly a minor
// word.
inline std::string title(std::string_view in) {
    std::string out = lower(in);
    bool first = true;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == '\t' || c == '\n' || c == ' '; };
    while (i < out.size()) {
        if (separator(out[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < out.size() && !separator(out[j])) ++j;
        if (first || !is_minor_word(std::string_view(out).substr(i, j - i))) out[i] = raised(out[i]);
        first = false;
        i = j;
    }
    return out;
}

}  // namespace ref

#endif  // MORVEL_TESTS_REFERENCE_H
