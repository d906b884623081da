// morvel for C++17: each style takes a std::string_view and returns a
// std::string; header-only, over the C interface of morvel.h.
//
//     #include <morvel.hpp>
//     std::string t = morvel::title("a WALK in the park");  // "A Walk in the Park"
//
// The library's result is held by a std::unique_ptr whose deleter is
// morvel_free, so it is released on every path, exceptions included.
// Errors are exceptions:
// - std::invalid_argument for a text that holds a NUL byte (the library would
//   see only the part before it) and for a null const char*;
// - std::bad_alloc when the library returns no result (exhausted memory).
//
// The library reads a NUL-terminated string. A std::string and a C string end
// in a NUL, so their overloads pass them straight through. A bare
// std::string_view may end anywhere, and the byte after its end may belong to
// something else or not be readable at all, so it is copied once with a NUL
// added: into a buffer on the stack when it is short, else into a std::string.
// Every function may be called from any thread.
#ifndef MORVEL_HPP
#define MORVEL_HPP

#ifndef __cplusplus
#error "morvel.hpp is C++; C programs include morvel.h"
#endif
#if __cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#error "morvel.hpp needs C++17"
#endif

#include <morvel.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvel {

namespace detail {

// One of the seven converting exports of morvel.h.
using style = char* (*)(const char*);

struct result_deleter {
    void operator()(char* result) const noexcept { morvel_free(result); }
};
using result_ptr = std::unique_ptr<char, result_deleter>;

inline void check_no_nul(std::string_view text) {
    const std::size_t at = text.find('\0');
    if (at != std::string_view::npos) {
        throw std::invalid_argument("morvel: the text holds a NUL byte at index " +
                                    std::to_string(at));
    }
}

// text[size] is a NUL and no byte before it is one.
inline std::string convert_terminated(style export_, const char* text, std::size_t size) {
    result_ptr result(export_(text));
    if (!result) throw std::bad_alloc();
    // A result has exactly as many bytes as its input.
    return std::string(result.get(), size);
}

inline std::string convert(style export_, std::string_view text) {
    check_no_nul(text);
    constexpr std::size_t stack_size = 256;
    if (text.size() < stack_size) {
        char copy[stack_size];
        // An empty view may have no data at all (a null data()), and memcpy
        // must not be given a null pointer even for no bytes.
        if (!text.empty()) std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        return convert_terminated(export_, copy, text.size());
    }
    const std::string copy(text);
    return convert_terminated(export_, copy.c_str(), copy.size());
}

inline std::string convert(style export_, const std::string& text) {
    check_no_nul(text);
    return convert_terminated(export_, text.c_str(), text.size());
}

inline std::string convert(style export_, const char* text) {
    if (text == nullptr) throw std::invalid_argument("morvel: the text is a null pointer");
    return convert_terminated(export_, text, std::strlen(text));
}

}  // namespace detail

// Each style has three overloads that give the same result and differ only in
// whether the text is copied first (see the top of this file): a string
// literal takes the const char* one, a std::string the std::string one, and
// anything else converts to the std::string_view. For lower, they are
//
//     std::string lower(std::string_view text);
//     std::string lower(const std::string& text);
//     std::string lower(const char* text);
#define MORVEL_HPP_STYLE(name)                                                                         \
    inline std::string name(std::string_view text) { return detail::convert(morvel_##name, text); }   \
    inline std::string name(const std::string& text) { return detail::convert(morvel_##name, text); } \
    inline std::string name(const char* text) { return detail::convert(morvel_##name, text); }

// Lower case: "Hello, World!" -> "hello, world!"
MORVEL_HPP_STYLE(lower)
// Upper case: "Hello, World!" -> "HELLO, WORLD!"
MORVEL_HPP_STYLE(upper)
// Inverse case, each letter swapped: "Hello, World!" -> "hELLO, wORLD!"
MORVEL_HPP_STYLE(inverse)
// Lower at even byte positions, upper at odd ones: "Hello, World!" -> "hElLo, WoRlD!"
MORVEL_HPP_STYLE(alternating)
// Sentence case, a capital after '.', '!' or '?': "WHAT?yes!no" -> "What?Yes!No"
MORVEL_HPP_STYLE(sentence)
// Every word capitalized: "a WALK in the park" -> "A Walk In The Park"
MORVEL_HPP_STYLE(capitalized)
// Title case, minor words lower after the first: "a WALK in the park" -> "A Walk in the Park"
MORVEL_HPP_STYLE(title)

#undef MORVEL_HPP_STYLE

// The library's version text, "1.0.0" (morvel_version() gives it as a static C string).
inline std::string version() { return morvel_version(); }

}  // namespace morvel

#endif  // MORVEL_HPP
