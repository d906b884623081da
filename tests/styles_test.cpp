// A table of cases per style. Each row is run through the export (from an
// exact-size heap copy) and through the reference form of the tests, so the
// tables also anchor the reference that the generated tests rely on.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "library.h"
#include "reference.h"

namespace {

struct Case {
    const char* in;
    const char* want;
};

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

void check_table(convert_fn style_fn, std::string (*reference)(std::string_view), const Case* begin,
                 const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string("input \"") + escaped(c->in) + "\"");
        const heap_text input(c->in);
        EXPECT_EQ(convert(style_fn, input.c_str()), c->want);
        EXPECT_TRUE(input.untouched());
        EXPECT_EQ(reference(c->in), c->want) << "the reference of the tests disagrees with the table";
    }
}

template <std::size_t N>
void check_table(convert_fn style_fn, std::string (*reference)(std::string_view), const Case (&cases)[N]) {
    check_table(style_fn, reference, cases, cases + N);
}

const Case lower_cases[] = {
    {"Hello, World!", "hello, world!"},
    {"Mixed CASE 123", "mixed case 123"},
    {"ABCD", "abcd"},
    {"[Z_az{]", "[z_az{]"},
    {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "caf\xc3\xa9 \xc3\x89t\xc3\x89"},
    {"@AZ[`az{", "@az[`az{"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
    {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
    // Longer than one block, and a final block that overlaps the one before.
    {"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", "the quick brown fox jumps over the lazy dog"},
};

const Case upper_cases[] = {
    {"Hello, World!", "HELLO, WORLD!"},
    {"Mixed CASE 123", "MIXED CASE 123"},
    {"ABCD", "ABCD"},
    {"[Z_az{]", "[Z_AZ{]"},
    {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "CAF\xc3\xa9 \xc3\x89T\xc3\x89"},
    {"@AZ[`az{", "@AZ[`AZ{"},
    {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"the quick brown fox jumps over the lazy dog", "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"},
};

const Case inverse_cases[] = {
    {"Hello, World!", "hELLO, wORLD!"},
    {"Mixed CASE 123", "mIXED case 123"},
    {"ABCD", "abcd"},
    {"[Z_az{]", "[z_AZ{]"},
    {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "CAF\xc3\xa9 \xc3\x89t\xc3\x89"},
    {"@AZ[`az{", "@az[`AZ{"},
    // Each byte is examined once: a letter is not swapped back.
    {"aA", "Aa"},
    {"The Quick Brown Fox Jumps Over The Lazy Dog", "tHE qUICK bROWN fOX jUMPS oVER tHE lAZY dOG"},
};

const Case alternating_cases[] = {
    {"Hello, World!", "hElLo, WoRlD!"},
    {"Mixed CASE 123", "mIxEd cAsE 123"},
    {"ABCD", "aBcD"},
    {"[Z_az{]", "[Z_Az{]"},
    {"caf\xc3\xa9 \xc3\x89T\xc3\x89", "cAf\xc3\xa9 \xc3\x89t\xc3\x89"},
    {"ab cd", "aB Cd"},
    // Positions run on across lines, words and every kind of byte.
    {"a\nb\nc\nd", "a\nb\nc\nd"},
    {"ab\ncd", "aB\nCd"},
    {"1a2b", "1A2B"},
    // 17 and 33 bytes: the final block starts at an odd position.
    {"aaaaaaaaaaaaaaaaa", "aAaAaAaAaAaAaAaAa"},
    {"AAAAAAAAAAAAAAAAA", "aAaAaAaAaAaAaAaAa"},
    {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "zZzZzZzZzZzZzZzZzZzZzZzZzZzZzZzZz"},
    {"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "zZzZzZzZzZzZzZzZzZzZzZzZzZzZzZzZzZ"},
};

const Case sentence_cases[] = {
    {"hello world. this is it", "Hello world. This is it"},
    {"HELLO WORLD", "Hello world"},
    {"WHAT?yes!no", "What?Yes!No"},
    {"3 apples. 2 pears", "3 Apples. 2 Pears"},
    {"hello. 3rd place", "Hello. 3Rd place"},
    {"version 2.0 is out", "Version 2.0 Is out"},
    {"e.g. this", "E.G. This"},
    {"hello...world", "Hello...World"},
    {"(quoted.) next", "(Quoted.) Next"},
    {"one, two; three: four", "One, two; three: four"},
    {"  leading", "  Leading"},
    {"wait! \xc3\xa9t\xc3\xa9 is here", "Wait! \xc3\xa9T\xc3\xa9 is here"},
    {"end? {x}", "End? {X}"},
    {"...", "..."},
    {"end.", "End."},
    // No other byte ends a sentence.
    {"a\nb\rc, d; e: f\" g) h", "A\nb\rc, d; e: f\" g) h"},
    {"x. YES", "X. Yes"},
    {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"},
    // The pending capital survives a long run of non-letters, across blocks.
    {"a.                                                                      b",
     "A.                                                                      B"},
    {"a.!?!?.b", "A.!?!?.B"},
    {"ONE. TWO! THREE? FOUR. FIVE. SIX! SEVEN? EIGHT. NINE. TEN! ELEVEN? TWELVE.",
     "One. Two! Three? Four. Five. Six! Seven? Eight. Nine. Ten! Eleven? Twelve."},
};

const Case capitalized_cases[] = {
    {"a WALK in the park", "A Walk In The Park"},
    {"hELLO\tWORLD\r\nfoo", "Hello\tWorld\r\nFoo"},
    {"x\ry", "X\rY"},
    {"a\vb c", "A\vb C"},
    {"'hello' there", "'hello' There"},
    {"(note) this", "(note) This"},
    {"well-known fact", "Well-known Fact"},
    {"don't stop", "Don't Stop"},
    {"123abc def", "123abc Def"},
    {"  two  spaces ", "  Two  Spaces "},
    {" \t\r\n \r", " \t\r\n \r"},
    {"a\fb", "A\fb"},
    {"x", "X"},
    {"aBC DEF", "Abc Def"},
    {"\xc3\xa9t\xc3\xa9 x", "\xc3\xa9t\xc3\xa9 X"},
    {"the.end of.it", "The.end Of.it"},
    // Word starts on each side of the 16-byte block edges.
    {"aaaaaaaaaaaaaa bb cccccccccccc dd eeeeeeeeeeeeee f",
     "Aaaaaaaaaaaaaa Bb Cccccccccccc Dd Eeeeeeeeeeeeee F"},
    {"xxxxxxxxxxxxxxx y zzzzzzzzzzzzzz w", "Xxxxxxxxxxxxxxx Y Zzzzzzzzzzzzzz W"},
};

const Case title_cases[] = {
    {"a WALK in the park", "A Walk in the Park"},
    {"a walk in the park", "A Walk in the Park"},
    {"the view from the top", "The View From the Top"},
    {"THE END OF THE ROAD", "The End of the Road"},
    {"what it is", "What it is"},
    {"hello. the end", "Hello. the End"},
    {"to go, or not to go", "To Go, or Not to Go"},
    {"bread and, butter", "Bread And, Butter"},
    {"bread and\r\nbutter", "Bread And\r\nButter"},
    {"x\r\nand y", "X\r\nand Y"},
    {"the\trise\nof the tide", "The\tRise\nof the Tide"},
    {"the\vend", "The\vend"},
    {"  of cats and dogs", "  Of Cats and Dogs"},
    {"into the valley", "Into the Valley"},
    {"x ifs its ups ands", "X Ifs Its Ups Ands"},
    {"hello-world", "Hello-world"},
    {"xRay", "Xray"},
    {"(the) end", "(the) End"},
    {"\xc3\xa9t\xc3\xa9 and more", "\xc3\xa9t\xc3\xa9 and More"},
    {"of", "Of"},
    {"", ""},
    {" \t\n ", " \t\n "},
    // Minor words in any case, and the first word raised though it is minor.
    {"THE LORD OF THE RINGS", "The Lord of the Rings"},
    {"AND yet AND", "And yet and"},
    {"a a a", "A a a"},
    {"x an a", "X an a"},
    // A word is compared whole: prefixes and extensions of minor words are
    // ordinary words.
    {"x t th o i b f n y", "X T Th O I B F N Y"},
    {"x thee andy ann ask ofa", "X Thee Andy Ann Ask Ofa"},
    {"x a. the, of)", "X A. The, Of)"},
    // CR, VT and FF belong to words; tab and LF separate them.
    {"x the\r", "X The\r"},
    {"x\tof\nthe", "X\tof\nthe"},
    {"x\vof y", "X\vof Y"},
    {"x of\f", "X Of\f"},
    {"x 1of of1", "X 1of Of1"},
};

TEST(Styles, Lower) { check_table(api().lower, ref::lower, lower_cases); }
TEST(Styles, Upper) { check_table(api().upper, ref::upper, upper_cases); }
TEST(Styles, Inverse) { check_table(api().inverse, ref::inverse, inverse_cases); }
TEST(Styles, Alternating) { check_table(api().alternating, ref::alternating, alternating_cases); }
TEST(Styles, Sentence) { check_table(api().sentence, ref::sentence, sentence_cases); }
TEST(Styles, Capitalized) { check_table(api().capitalized, ref::capitalized, capitalized_cases); }
TEST(Styles, Title) { check_table(api().title, ref::title, title_cases); }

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
