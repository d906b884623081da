// Reads stop at the NUL and start at the text: texts placed against pages that
// cannot be read, so that any read outside the text ends the program. And a
// text of more than 64 MiB, converted by every export.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "guarded_page.h"
#include "library.h"
#include "texts.h"

namespace {

// A pattern repeated to exactly n bytes.
std::string repeated(const std::string& pattern, std::size_t n) {
    std::string out;
    while (out.size() < n) out += pattern;
    out.resize(n);
    return out;
}

// Every length up to 320, every export: the text once with its NUL as the
// last readable byte, once starting at the first readable byte. Besides a
// random text, short words packed close together put a word start, a
// terminator or a separator at each of the last bytes before the NUL.
TEST(Bounds, ReadsStayBetweenTheTextAndItsNul) {
    guarded_page guard;
    texts::rng r(texts::start_value + 3);
    const std::string patterns[] = {"a ", " a", "ab ", "abc ", "of\t", ". a", "x\r\n"};
    for (std::size_t n = 0; n <= 320; ++n) {
        std::vector<std::string> inputs = {texts::any(r, n)};
        for (const std::string& pattern : patterns) inputs.push_back(repeated(pattern, n));
        for (const std::string& text : inputs) {
            const std::string image = text + '\0';
            for (const std::size_t offset : {guard.size() - image.size(), std::size_t{0}}) {
                const char* input = guard.place(image, offset);
                for (const style& s : styles) {
                    char* result = s.fn()(input);
                    ASSERT_NE(result, nullptr);
                    ASSERT_EQ(std::string(result), s.reference(text))
                        << s.name << ", " << n << " bytes: " << escaped(text);
                    api().free(result);
                }
            }
        }
    }
}

// More than 64 MiB: a block of text repeated, whose conversion is known from
// the reference on two copies (every copy after the first converts alike, as
// the block is of even length and ends with a terminator and a separator).
// MORVEL_SKIP_HUGE=1 skips it on slow emulators and memory checkers.
TEST(Bounds, TextsOfMoreThan64MiB) {
    const char* skip = std::getenv("MORVEL_SKIP_HUGE");
    if (skip != nullptr && *skip != '\0' && std::strcmp(skip, "0") != 0) GTEST_SKIP() << "MORVEL_SKIP_HUGE is set";

    std::string unit = "the QUICK brown fox. jumps over\tthe lazy DOG? a\r\ncaf\xc3\xa9 and of 3rd e.g. x";
    unit += ". ";
    if (unit.size() % 2 != 0) unit += ' ';
    const std::size_t copies = (std::size_t{64} << 20) / unit.size() + 3;
    const std::string tail = "and THE end";
    const std::size_t n = copies * unit.size() + tail.size();

    std::string big;
    big.reserve(n + 1);
    for (std::size_t k = 0; k < copies; ++k) big += unit;
    big += tail;
    ASSERT_GT(big.size(), std::size_t{64} << 20);

    for (const style& s : styles) {
        SCOPED_TRACE(s.name);
        const std::string two = s.reference(unit + unit);
        const std::string head = two.substr(0, unit.size());
        const std::string body = two.substr(unit.size());
        const std::string last = s.reference(unit + unit + tail).substr(2 * unit.size());
        ASSERT_EQ(s.reference(unit + unit + unit), head + body + body);

        char* result = s.fn()(big.c_str());
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(std::strlen(result), n);
        EXPECT_EQ(std::memcmp(result, head.data(), head.size()), 0);
        std::size_t wrong_copies = 0;
        for (std::size_t k = 1; k < copies; ++k)
            if (std::memcmp(result + k * unit.size(), body.data(), body.size()) != 0) ++wrong_copies;
        EXPECT_EQ(wrong_copies, 0u);
        EXPECT_EQ(std::memcmp(result + copies * unit.size(), last.data(), last.size()), 0);
        api().free(result);
    }
}

}  // namespace
