// The C++ header, linked as a C++ user links the library: every style through
// each of its three overloads, views that do not end in a NUL, texts that hold
// one, and a library that returns no result.
#include <morvel.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "morvel_vectors.h"

namespace {

struct Style {
    const char* name;
    std::string (*from_view)(std::string_view);
    std::string (*from_string)(const std::string&);
    std::string (*from_c_string)(const char*);
};

// Each overload taken by its own address, so that every one of them runs; in
// the order of morvel.h.
#define STYLE(name) Style{#name, morvel::name, morvel::name, morvel::name},
const Style styles[] = {MORVEL_VECTOR_STYLES(STYLE)};
#undef STYLE

// A view of exactly the text's bytes in a block of their size, with no NUL
// after them, so that a sanitizer sees any read past the view's end.
struct ExactBlock {
    explicit ExactBlock(std::string_view text) : bytes(new char[text.size() + (text.empty() ? 1 : 0)]) {
        if (!text.empty()) std::memcpy(bytes.get(), text.data(), text.size());
        size = text.size();
    }
    std::string_view view() const { return {bytes.get(), size}; }
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

// Every row of tests/vectors.tsv.
TEST(CxxHeader, EveryStyleThroughEveryOverload) {
    for (const morvel_vector& v : morvel_vectors) {
        const Style& s = styles[v.index];
        SCOPED_TRACE(std::string(s.name) + "(\"" + v.in + "\")");
        ASSERT_STREQ(s.name, v.style);
        EXPECT_EQ(s.from_c_string(v.in), v.want);
        EXPECT_EQ(s.from_string(std::string(v.in)), v.want);
        EXPECT_EQ(s.from_view(std::string_view(v.in)), v.want);
        EXPECT_EQ(s.from_view(ExactBlock(v.in).view()), v.want);
    }
}

TEST(CxxHeader, DefaultViewIsEmptyText) {
    // A default view's data() is a null pointer, which memcpy may not be
    // given even for no bytes: the sanitizer build stops at it.
    const std::string_view none;
    ASSERT_EQ(none.data(), nullptr);
    for (const Style& s : styles) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.from_view(none), "");
    }
}

TEST(CxxHeader, OverloadsAreChosenForCommonArguments) {
    const std::string text = "a WALK in the park";
    const std::string_view view = text;
    char array[] = "a WALK in the park";
    EXPECT_EQ(morvel::title(text), "A Walk in the Park");
    EXPECT_EQ(morvel::title(view), "A Walk in the Park");
    EXPECT_EQ(morvel::title("a WALK in the park"), "A Walk in the Park");
    EXPECT_EQ(morvel::title(array), "A Walk in the Park");
    EXPECT_EQ(morvel::title(text + "!"), "A Walk in the Park!");
}

TEST(CxxHeader, SliceOfALargerString) {
    // The slice ends inside a word: a conversion that read on past its end
    // would see "theory", not the minor word "the", and raise its 't'.
    const std::string whole = "xxa WALK in theory";
    const std::string_view slice = std::string_view(whole).substr(2, 13);
    ASSERT_EQ(slice, "a WALK in the");
    EXPECT_EQ(morvel::title(slice), "A Walk in the");
    EXPECT_EQ(morvel::alternating(slice.substr(1)), " WaLk iN ThE");
    EXPECT_EQ(morvel::upper(std::string_view(whole).substr(0, 3)), "XXA");
    EXPECT_EQ(whole, "xxa WALK in theory");
}

TEST(CxxHeader, ViewsLongerThanTheStackBuffer) {
    // Past the stack buffer the view is copied to the heap; both sides of
    // its edge, in exact-size blocks.
    for (std::size_t size : {254u, 255u, 256u, 257u, 1000u, 100000u}) {
        SCOPED_TRACE(size);
        std::string text;
        while (text.size() < size) text += "a WALK in the park. ";
        text.resize(size);
        const ExactBlock block(text);
        for (const Style& s : styles) {
            SCOPED_TRACE(s.name);
            const std::string want = s.from_string(text);
            ASSERT_EQ(want.size(), size);
            EXPECT_EQ(s.from_view(block.view()), want);
        }
    }
}

TEST(CxxHeader, ANulInsideIsRefused) {
    const std::string with_nul("ab\0cd", 5);
    const std::vector<std::string> texts = {std::string("\0", 1), std::string("a\0", 2), with_nul};
    for (const Style& s : styles) {
        SCOPED_TRACE(s.name);
        for (const std::string& text : texts) {
            EXPECT_THROW(s.from_string(text), std::invalid_argument);
            EXPECT_THROW(s.from_view(text), std::invalid_argument);
            EXPECT_THROW(s.from_view(ExactBlock(text).view()), std::invalid_argument);
        }
        EXPECT_THROW(s.from_c_string(nullptr), std::invalid_argument);
    }
    try {
        morvel::upper(with_nul);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "morvel: the text holds a NUL byte at index 2");
    }
}

char* no_result(const char*) { return nullptr; }

TEST(CxxHeader, NoResultIsBadAlloc) {
    // The library returns no result only when memory runs out.
    EXPECT_THROW(morvel::detail::convert(no_result, std::string_view("text")), std::bad_alloc);
    const std::string long_text(300, 'x');  // past the stack buffer
    EXPECT_THROW(morvel::detail::convert(no_result, std::string_view(long_text)), std::bad_alloc);
    EXPECT_THROW(morvel::detail::convert(no_result, std::string("text")), std::bad_alloc);
    EXPECT_THROW(morvel::detail::convert(no_result, "text"), std::bad_alloc);
}

TEST(CxxHeader, Version) {
    EXPECT_EQ(morvel::version(), "1.0.0");
    EXPECT_EQ(morvel::version(), MORVEL_VERSION);
}

}  // namespace
