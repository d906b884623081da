// The library as a host sees it: loaded by its file name at run time, each
// export looked up by name. The path comes from the build (MORVEL_LIBRARY_PATH)
// unless the environment variable MORVEL_LIBRARY names another file, for
// instance a cross-built DLL.
#ifndef MORVEL_TESTS_LIBRARY_H
#define MORVEL_TESTS_LIBRARY_H

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

using convert_fn = char* (*)(const char*);

struct morvel_api {
    const char* (*version)(void);
    convert_fn lower;
    convert_fn upper;
    convert_fn inverse;
    convert_fn alternating;
    convert_fn sentence;
    convert_fn capitalized;
    convert_fn title;
    void (*free)(char*);
};

// The path the library is loaded from.
std::string library_path();

// Loads the library once and looks up all nine exports. A library that does
// not load or lacks an export ends the test program with a message.
const morvel_api& api();

// One converting export beside its reference form.
struct style {
    const char* name;
    convert_fn morvel_api::*member;
    std::string (*reference)(std::string_view);

    convert_fn fn() const { return api().*member; }
};

// The seven styles, in the order of the header.
extern const style styles[7];

// A copy of a text in a heap block of exactly its size plus the NUL (and any
// bytes given after the NUL), placed `offset` bytes into the block, so that a
// sanitizer sees any read past its end and the input address can take every
// alignment.
class heap_text {
public:
    explicit heap_text(std::string_view text, std::size_t offset = 0, std::string_view after_nul = {});
    ~heap_text();
    heap_text(const heap_text&) = delete;
    heap_text& operator=(const heap_text&) = delete;

    const char* c_str() const { return block_ + offset_; }
    // True when every byte of the block is as it was written.
    bool untouched() const;

private:
    std::string image_;
    char* block_;
    std::size_t offset_;
};

// The text in a form fit for a failure message: printable ASCII as it is, all
// else as \xNN.
std::string escaped(std::string_view text);

// Converts `text` (placed at `offset`, followed by `after_nul` past its NUL)
// with one style and checks the result: not null, the same length, every byte
// the input's or that letter moved by 0x20, equal to the reference, and the
// input left as it was.
::testing::AssertionResult converts_as_reference(const style& s, std::string_view text,
                                                 std::size_t offset = 0,
                                                 std::string_view after_nul = {});

// Calls one export on `text`, releases the result and returns it as a string;
// a null result comes back as the text "<null>", which no test expects.
std::string convert(convert_fn fn, const char* text);

#endif  // MORVEL_TESTS_LIBRARY_H
