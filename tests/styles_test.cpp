// The sample conversions of tests/vectors.tsv, run through the exports and
// through the reference form of the tests, so that they also anchor the
// reference that the generated tests rely on; then what each style must leave
// alone, and its byte sets and minor words, case by case.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library.h"
#include "morvel_vectors.h"
#include "reference.h"

// The exports that the suites walk (tests/library.cpp) are every style of
// tests/lists.json: a style left out there would go untested.
static_assert(sizeof styles / sizeof styles[0] == MORVEL_VECTOR_STYLE_COUNT,
              "tests/library.h and library.cpp list other styles than tests/lists.json");

namespace {

// Texts that no style may change: no ASCII letters, or only the bytes around
// the letter ranges and the high bytes whose low seven bits look like letters.
const char* const letterless[] = {
    "",
    "1234567890",
    " \t\r\n\v\f",
    "...",
    "@[\\]^_`{|}~",
    "\xc3\xa9\xc3\xa8 \xe2\x82\xac",
    "\xc1\xda\xe1\xfa\xc0\xdb\xe0\xfb",  // 'A' 'Z' 'a' 'z' '@' '[' '`' '{' with the high bit set
    "\x80\x81\xfe\xff",
    "\x01\x02\x1f\x7f",
};

// Every row of tests/vectors.tsv through its export (from an exact-size heap
// copy) and through the tests' reference form.
TEST(Styles, Vectors) {
    for (const style& s : styles) {
        std::size_t rows = 0;
        for (const morvel_vector& v : morvel_vectors) {
            if (std::strcmp(v.style, s.name) != 0) continue;
            ++rows;
            SCOPED_TRACE(std::string(s.name) + " of \"" + escaped(v.in) + "\"");
            const heap_text input(v.in);
            EXPECT_EQ(convert(s.fn(), input.c_str()), v.want);
            EXPECT_TRUE(input.untouched());
            EXPECT_EQ(s.reference(v.in), v.want) << "the reference of the tests disagrees with the vectors";
        }
        EXPECT_GE(rows, 8u) << "the vectors hold few rows of " << s.name;
    }
}

TEST(Styles, TextsWithoutLettersComeBackUnchangedInEveryStyle) {
    for (const style& s : styles) {
        for (const char* text : letterless) {
            SCOPED_TRACE(std::string(s.name) + " of \"" + escaped(text) + "\"");
            const heap_text input(text);
            EXPECT_EQ(convert(s.fn(), input.c_str()), text);
        }
    }
}

// Each minor word, in three cases, after the first word and as the first word.
TEST(Styles, TitleKeepsEveryMinorWordLowerAfterTheFirstWord) {
    const char* const minor[] = {"a",  "an", "the", "and", "but", "or", "nor", "for", "yet", "so", "in",
                                 "on", "at", "to",  "by",  "of",  "up", "as",  "is",  "if", "it"};
    for (const char* word : minor) {
        const std::string low = word;
        std::string up = ref::upper(low);
        std::string mixed = low;
        mixed[0] = ref::raised(mixed[0]);
        std::string raised_word = low;
        raised_word[0] = ref::raised(raised_word[0]);
        for (const std::string& form : {low, up, mixed}) {
            SCOPED_TRACE(form);
            EXPECT_EQ(convert(api().title, ("x " + form + " y").c_str()), "X " + low + " Y");
            EXPECT_EQ(convert(api().title, ("x\t" + form + "\ny").c_str()), "X\t" + low + "\nY");
            EXPECT_EQ(convert(api().title, ("x " + form).c_str()), "X " + low);
            EXPECT_EQ(convert(api().title, (form + " " + form).c_str()), raised_word + " " + low);
            EXPECT_EQ(convert(api().title, (" " + form + " y").c_str()), " " + raised_word + " Y");
            // CR, VT, FF and punctuation make it an ordinary word.
            EXPECT_EQ(convert(api().title, ("x " + form + "\r y").c_str()), "X " + raised_word + "\r Y");
            EXPECT_EQ(convert(api().title, ("x " + form + "\v y").c_str()), "X " + raised_word + "\v Y");
            EXPECT_EQ(convert(api().title, ("x " + form + ". y").c_str()), "X " + raised_word + ". Y");
            EXPECT_EQ(convert(api().title, ("x " + form + "x y").c_str()), "X " + raised_word + "x Y");
        }
    }
}

// Which bytes end a sentence or separate words, tried one byte value at a
// time between two letters: the sets are exactly the documented ones.
TEST(Styles, TerminatorsAndSeparatorsAreExactlyTheDocumentedBytes) {
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (ref::is_capital(static_cast<unsigned char>(b)) || ref::is_small(static_cast<unsigned char>(b))) continue;
        SCOPED_TRACE("byte 0x" + std::to_string(b));
        const std::string text = std::string("x") + c + "y";
        const bool terminator = c == '.' || c == '!' || c == '?';
        const bool word_separator = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        const bool title_separator = c == '\t' || c == '\n' || c == ' ';
        EXPECT_EQ(convert(api().sentence, text.c_str()), std::string("X") + c + (terminator ? "Y" : "y"));
        EXPECT_EQ(convert(api().capitalized, text.c_str()), std::string("X") + c + (word_separator ? "Y" : "y"));
        EXPECT_EQ(convert(api().title, text.c_str()), std::string("X") + c + (title_separator ? "Y" : "y"));
        // The same byte at the start of the text never consumes the first capital.
        const std::string leading = std::string(1, c) + "y";
        EXPECT_EQ(convert(api().sentence, leading.c_str()), std::string(1, c) + "Y");
        EXPECT_EQ(convert(api().capitalized, leading.c_str()), std::string(1, c) + (word_separator ? "Y" : "y"));
        EXPECT_EQ(convert(api().title, leading.c_str()), std::string(1, c) + (title_separator ? "Y" : "y"));
    }
}

}  // namespace
