// Generated texts compared with the reference forms, for every style. The
// vector forms of the library work in blocks of a tier's width (16 bytes for
// SSE2, NEON and WebAssembly, 32 for AVX2, 64 for AVX-512) and in 64-byte
// chunks, end a text with a block or chunk that overlaps the one before it
// (or, below a block, load its bytes by their lanes), and are taken from the
// lengths each tier's trait states (1 byte to 256), so every length up to 300
// is converted, and the input alignments and the places of separators and
// terminators here are chosen around those edges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library.h"
#include "texts.h"

namespace {

// Every length from 0 to 300, and the lengths around the larger powers of two.
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> out;
    for (std::size_t n = 0; n <= 300; ++n) out.push_back(n);
    for (std::size_t edge : {512u, 1024u, 4096u})
        for (std::size_t n = edge - 3; n <= edge + 3; ++n) out.push_back(n);
    return out;
}

TEST(Generated, EveryByteValueAtEveryPlace) {
    for (const style& s : styles) {
        for (int b = 1; b < 256; ++b) {
            const char c = static_cast<char>(b);
            ASSERT_TRUE(converts_as_reference(s, std::string(1, c)));
            ASSERT_TRUE(converts_as_reference(s, std::string(70, c)));
            ASSERT_TRUE(converts_as_reference(s, std::string("x") + c + "y"));
            ASSERT_TRUE(converts_as_reference(s, std::string(" of") + c + "of" + c + "the"));
        }
        // All 255 values in one text, turned so that each value visits every
        // lane of a block and both parities of a position.
        for (int turn = 0; turn < 255; turn += 3) {
            std::string text;
            for (int k = 0; k < 255; ++k) text.push_back(static_cast<char>(1 + (k + turn) % 255));
            ASSERT_TRUE(converts_as_reference(s, text, static_cast<std::size_t>(turn) % 32));
        }
    }
}

TEST(Generated, Utf8Texts) {
    const char* const samples[] = {
        "caf\xc3\xa9 \xc3\x89T\xc3\x89",
        "wait! \xc3\xa9t\xc3\xa9 is here. \xc3\xa0 bient\xc3\xb4t",
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 world. \xd0\xbc\xd0\xb8\xd1\x80 and THE rest",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e and english",
        "\xf0\x9f\x98\x80 smile? \xf0\x9f\x98\x80yes",
        "\xc3\x85ngstr\xc3\xb6m of \xc3\x9f\xc3\xbc\xc3\x9f",
    };
    for (const style& s : styles) {
        for (const char* sample : samples) {
            std::string text;
            for (int copies = 1; copies <= 12; ++copies) {
                text += sample;
                text += copies % 2 ? " " : "\n";
                for (std::size_t offset = 0; offset < 16; offset += 5)
                    ASSERT_TRUE(converts_as_reference(s, text, offset));
            }
        }
    }
}

TEST(Generated, EveryLengthAtEveryAlignment) {
    texts::rng r(texts::start_value);
    for (std::size_t n : lengths()) {
        for (std::size_t offset = 0; offset < 32; ++offset) {
            const std::string mixed = texts::mixed(r, n);
            const std::string words = texts::words(r, n);
            for (const style& s : styles) {
                ASSERT_TRUE(converts_as_reference(s, mixed, offset));
                ASSERT_TRUE(converts_as_reference(s, words, offset));
            }
        }
    }
}

// A short probe (a terminator before a letter, a separator before a letter, a
// minor word between separators) at every place of a text whose length lies
// on or next to a block or chunk size, in fillers of letters, separators and
// terminators. Only the styles in which a byte depends on the bytes before it.
TEST(Generated, ProbesAtEveryPlaceAroundBlockAndChunkEdges) {
    const std::string probes[] = {". x", "?X", "!\xc3\xa9t", " a", "\rx", "\tB", " of ", "\tthe\n", " and", "x\r\nand y"};
    const char fillers[] = {'x', ' ', '.'};
    const style* const contextual[] = {&styles[4], &styles[5], &styles[6]};
    for (std::size_t size : {16u, 32u, 64u, 128u, 256u}) {
        for (std::size_t n = size - 1; n <= size + 1; ++n) {
            for (const std::string& probe : probes) {
                for (char filler : fillers) {
                    for (std::size_t at = 0; at + probe.size() <= n; ++at) {
                        std::string text(n, filler);
                        text.replace(at, probe.size(), probe);
                        for (const style* s : contextual) ASSERT_TRUE(converts_as_reference(*s, text, at % 32));
                    }
                }
            }
        }
    }
}

// Tens of thousands of random texts of every kind; MORVEL_RANDOM_TEXTS sets
// how many (fewer for emulators and memory checkers).
TEST(Generated, RandomTextsAgreeWithTheReference) {
    const std::size_t count = texts::count_from_env("MORVEL_RANDOM_TEXTS", 30000);
    texts::rng r(texts::start_value + 1);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t n = texts::below(r, 8) == 0 ? texts::below(r, 3000) : texts::below(r, 300);
        const std::string text = texts::any(r, n);
        const std::size_t offset = texts::below(r, 16);
        for (const style& s : styles) ASSERT_TRUE(converts_as_reference(s, text, offset)) << "text " << k;
    }
}

}  // namespace
