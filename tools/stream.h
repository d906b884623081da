// The tool's stream: the conversion of a stream of texts, read a block at a
// time, converted into an output block and written from there, carrying the
// style's state from each block to the next.
//
// The tool allocates its two blocks at the start and nothing while it
// converts, so its memory stays bounded whatever the input. Output is
// gathered into writes of up to a block, made whenever the block is full and
// whenever the next read would wait. The conversion is not made in the input
// block itself: the core's vector forms may read a byte again after writing
// it (an overlapping last vector), which the styles that swap or alternate
// would convert twice.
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

// What reading one input came to.
struct outcome {
    int read_error = 0;   // the input ended early with this error
    int write_error = 0;  // the output could not be written: this error
    bool written() const { return write_error == 0; }
};

// One conversion of a run: its style and mode, the state carried from span to
// span, the input block, and the output (its descriptor, its block and the
// converted bytes not yet written). Every branch of the tool converts
// through it.
//
// A read lands at the same place in a page as its bytes stand in the file,
// as the kernel's copy into a buffer out of step with the file's pages is
// several times slower. Bytes held back by a title span stand just before it.
class conversion {
public:
    static constexpr std::size_t page = 4096;
    // The memory the caller provides: the input block with its alignment and
    // what a title span may hold back before it, then the output block, which
    // starts a page: a vector store into an output a few bytes off a cache
    // line (where malloc's pointer, 16 bytes past a page, left it) touches two
    // lines, and the conversion took a tenth longer there.
    static constexpr std::size_t input_size = page - 1 + page + morvel::held_back_most + block;
    static constexpr std::size_t memory_size = input_size + page - 1 + block;

    conversion(morvel::style s, morvel::mode m, char* memory)
        : style_(s), mode_(m), in_(memory), out_(page_start(memory + input_size)) {}

    // Write to fd from now on, with nothing pending and no error.
    void write_to(int fd) {
        fd_ = fd;
        used_ = 0;
        error_ = 0;
    }

    // Convert everything that can be read from fd, text by text, into the
    // output; what is converted is written before this returns.
    outcome convert_stream(int fd);

    // Convert text[0, n) of any length as a whole text of its own, then the
    // bytes of end as they are, into the output (written when the block
    // fills or by flush()); the output's error or 0.
    int convert_text(const char* text, std::size_t n, const char* end);

    // Write what is pending; the output's error or 0.
    int flush();

private:
    // Convert in[0, n), n <= block, as part of the current text (its end
    // when last), into the output: all of it unless a title span holds back
    // a word's start, which the caller passes again at the front of the next
    // span. Sets done to how many bytes were converted; false when the
    // output cannot be written.
    bool span(const char* in, std::size_t n, bool last, std::size_t& done);
    // Room for n <= block bytes at the end of the output, after writing it
    // if need be; null when the output cannot be written.
    char* room(std::size_t n);
    bool write_pending();
    // The first page boundary at or after p.
    static char* page_start(char* p);
    // Move the have bytes at from to where a read of the input at offset
    // should go on from them, and return where they begin.
    char* settle(const char* from, std::size_t have, unsigned long long offset);

    const morvel::style style_;
    const morvel::mode mode_;
    morvel::carry state_{};
    char* const in_;
    char* const out_;
    int fd_ = 1;
    std::size_t used_ = 0;  // converted bytes in out_ not yet written
    int error_ = 0;
};

// Each TEXT converted on a line of its own to standard output; the exit status.
int convert_texts(const char* const* texts, std::size_t count, conversion& run);

// Each FILE ("-" standard input) converted in turn to standard output, as
// cat does; the exit status.
int convert_files(const char* const* files, std::size_t count, conversion& run);

}  // namespace tool

#endif
