// morvel_blocks: the conversion core's own time over a file, converted as the
// tool converts it (tools/stream.h): a block at a time, placed in the input
// block where the tool's read puts it, the style's state carried and a title
// span's held-back start passed again at the front of the next block. Each
// block is copied into the input block first, so that it stands in the cache
// as the read leaves it, and only the conversion is timed.
//
// scripts/compare-tr.sh prints this beside the tool's time: the tool's time
// less cat's (the reads and writes) less this is what the tool itself costs,
// whatever the core's speed becomes.
//
//   morvel_blocks FILE [ROUNDS]   a line per style and mode, "STYLE MODE MS":
//                                 the median of ROUNDS (default 5) passes
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core.h"
#include "stream.h"

namespace {

using morvel::byte;
using tool::block;
using tool::conversion;

const char* const style_names[] = {
#define MORVEL_STYLE_NAME(name, kind) #name,
    MORVEL_STYLES(MORVEL_STYLE_NAME)
#undef MORVEL_STYLE_NAME
};

char* page_start(char* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + (conversion::page - address % conversion::page) % conversion::page;
}

// One pass over text[0, size): the seconds spent in the core.
double pass(morvel::style s, morvel::mode m, const char* text, std::size_t size, char* in, char* out) {
    using clock = std::chrono::steady_clock;
    morvel::carry state{};
    clock::duration spent{};
    std::size_t at = 0;    // the first byte of the next span
    std::size_t have = 0;  // bytes held back, from at
    for (;;) {
        const std::size_t offset = at + have;  // where the read goes on
        const std::size_t got = std::min(block - have, size - offset);
        std::size_t in_page = offset % conversion::page;
        if (in_page < have) in_page += conversion::page;
        char* const data = in + in_page - have;
        const std::size_t n = have + got;
        std::memcpy(data, text + at, n);
        const bool last = got == 0;
        const clock::time_point start = clock::now();
        const std::size_t done = morvel::convert_span(s, reinterpret_cast<const byte*>(data),
                                                      reinterpret_cast<byte*>(out), n, state, m, last);
        spent += clock::now() - start;
        if (last) break;
        at += done;
        have = n - done;
    }
    return std::chrono::duration<double>(spent).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: morvel_blocks FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // Read whole, at its size (a file of 512 MiB is held once, not grown into).
    std::vector<char> text;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0) text.reserve(static_cast<std::size_t>(size));
        std::rewind(f);
    }
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) != 0;) text.insert(text.end(), chunk, chunk + got);
    std::fclose(f);
    // The tool's own layout: the input block after room for its alignment and
    // a held-back start, the output block on a page of its own.
    std::vector<char> memory(conversion::memory_size);
    char* const in = page_start(memory.data());
    char* const out = page_start(memory.data() + conversion::input_size);
    pass(morvel::style::lower, morvel::mode::whole, text.data(), text.size(), in, out);  // brings the text in
    for (const morvel::mode m : {morvel::mode::whole, morvel::mode::lines}) {
        for (unsigned k = 0; k < sizeof style_names / sizeof style_names[0]; ++k) {
            std::vector<double> times;
            for (int r = 0; r < std::max(rounds, 1); ++r)
                times.push_back(pass(static_cast<morvel::style>(k), m, text.data(), text.size(), in, out));
            std::sort(times.begin(), times.end());
            std::printf("%s %s %.2f\n", style_names[k], m == morvel::mode::whole ? "whole" : "lines",
                        times[times.size() / 2] * 1000);
        }
    }
    return 0;
}
