// The tool's stream: the output gathered into blocks, the input read a block
// at a time, and the conversion of a stream of texts from one to the other,
// carrying the style's state from each block to the next.
//
// The tool allocates its two blocks at the start and nothing while it
// converts, so its memory stays bounded whatever the input. Output is written
// a block at a time, and whenever the next read would wait.
#ifndef MORVEL_TOOLS_STREAM_H
#define MORVEL_TOOLS_STREAM_H

#include <cstddef>

#include "core.h"

// Bytes read, converted and written at a time. A test build sets a tiny block
// so that its cuts fall everywhere.
#ifndef MORVEL_TOOL_BLOCK
#define MORVEL_TOOL_BLOCK (256 * 1024)
#endif

namespace tool {

constexpr std::size_t block = MORVEL_TOOL_BLOCK;
static_assert(block > morvel::held_back_most, "every span must convert at least one byte");

// Output, gathered into writes of up to a block. The conversion writes
// straight into it.
class output {
public:
    explicit output(char* data) : data_(data) {}

    // Write to fd from now on, with nothing pending and no error.
    void reset(int fd) {
        fd_ = fd;
        used_ = 0;
        error_ = 0;
    }

    // Room for n <= block bytes at the end, after a flush if need be; null
    // when the output cannot be written.
    char* room(std::size_t n) {
        if (n > block - used_ && !flush()) return nullptr;
        return data_ + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    bool put(const char* from, std::size_t n);
    bool flush();
    bool pending() const { return used_ != 0; }
    int error() const { return error_; }

private:
    char* data_;
    int fd_ = 1;
    std::size_t used_ = 0;
    int error_ = 0;
};

// A text converted span by span into the output, carrying the style's state.
class converter {
public:
    converter(morvel::style s, morvel::mode m, output& out) : style_(s), mode_(m), out_(out) {}

    // Convert in[0, n), n <= block, as part of the current text (its end
    // when last), and return how many bytes were converted: all of them
    // unless a title span holds back a word's start, which the caller passes
    // again at the front of the next span. Returns n + 1 when the output
    // cannot be written.
    std::size_t span(const char* in, std::size_t n, bool last);

    // Convert in[0, n) of any length as the whole rest of the current text
    // and start the next; false when the output cannot be written.
    bool finish(const char* in, std::size_t n);

    void start_text() { state_ = morvel::carry{}; }

private:
    const morvel::style style_;
    const morvel::mode mode_;
    output& out_;
    morvel::carry state_{};
};

// The input buffer: a read lands at the same place in a page as its bytes
// stand in the file, as the kernel's copy into a buffer out of step with the
// file's pages is several times slower. Bytes held back by a title span stand
// just before it.
class input_buffer {
public:
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t size = page - 1 + page + morvel::held_back_most + block;

    explicit input_buffer(char* memory) : memory_(memory) {}

    // Move the have bytes at from to where a read of the input at offset
    // should go on from them, and return where they begin.
    char* settle(const char* from, std::size_t have, unsigned long long offset);

private:
    char* memory_;
};

// What reading one input came to.
struct outcome {
    int read_error = 0;   // the input ended early with this error
    bool written = true;  // false: the output could not be written
};

// Convert everything that can be read from fd, text by text, into out.
outcome convert_stream(int fd, converter& conv, output& out, input_buffer& buffer);

// Each TEXT converted on a line of its own to standard output; the exit status.
int convert_texts(const char* const* texts, std::size_t count, converter& conv, output& out);

// Each FILE ("-" standard input) converted in turn to standard output, as
// cat does; the exit status.
int convert_files(const char* const* files, std::size_t count, converter& conv, output& out,
                  input_buffer& buffer);

}  // namespace tool

#endif
