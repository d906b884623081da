// morvel: the command-line tool of the morvel library.
//
//   morvel [OPTION]... STYLE [FILE]...
//
// Each FILE (standard input when there is none, or for "-") is converted to
// standard output, or with --in-place into a new file that replaces it. A
// FILE is a stream of texts: its end ends one, a NUL byte ends one and starts
// the next, and with --lines so does a newline. Each text comes out byte for
// byte as one call of the style's export on it would give it.
//
// This file holds the options, the help and main(): the command line is read
// once into one record, then run() takes one of three branches. The stream
// and its conversion are in stream.cpp, in-place editing in in_place.cpp, and
// what differs between systems in platform.cpp.

#include <morvel.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core.h"
#include "in_place.h"
#include "platform.h"
#include "stream.h"

namespace {

using namespace tool;

const char* const examples[morvel::style_count] = {
    "Hello, World! -> hello, world!",           "Hello, World! -> HELLO, WORLD!",
    "Hello, World! -> hELLO, wORLD!",           "Hello, World! -> hElLo, WoRlD!",
    "WHAT?yes!no -> What?Yes!No",               "a WALK in the park -> A Walk In The Park",
    "a WALK in the park -> A Walk in the Park",
};

const char help_text[] =
    "Usage: morvel [OPTION]... STYLE [FILE]...\n"
    "Convert the letter case of each FILE, or of each TEXT, in STYLE to standard output.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input. Each FILE is a text of\n"
    "its own, and a NUL byte ends a text and starts the next; only the ASCII\n"
    "letters change, and every byte comes out, converted or as it was.\n"
    "\n"
    "  -i, --in-place     edit each FILE in place: convert it into a new file\n"
    "                       beside it, then rename that over it\n"
    "  -l, --lines        convert each line as a text of its own\n"
    "  -t, --text=TEXT    convert TEXT and print it on a line of its own, in\n"
    "                       place of reading any FILE; may be given again\n"
    "  -h, --help         display this help and exit\n"
    "  -V, --version      output version information and exit\n"
    "\n"
    "Styles:\n";

// Writes a whole text to standard output and flushes it.
int print(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return write_error(errno);
    return 0;
}

int help() {
    std::string text = help_text;
    for (int k = 0; k < morvel::style_count; ++k) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-12s %s\n", morvel::style_names[k], examples[k]);
        text += line;
    }
    text +=
        "\n"
        "Exit status is 0 when everything was converted and written, 1 when a FILE\n"
        "could not be read or edited (the others are still converted), or when the\n"
        "output could not be written, and 2 for a usage error.\n"
        "See morvel(1) for the rules of each style (installed by cmake --install and\n"
        "the Debian package; in the sources, man -l docs/morvel.1).\n";
    return print(text);
}

int version() {
    return print(std::string("morvel ") + MORVEL_VERSION + "\n");
}

// The command line, read once. The lists point into one block that the
// caller provides, of room for as many arguments as there are: memory is
// asked for with malloc, whose failure is reported, and nothing throws.
struct options {
    bool in_place = false;
    morvel::mode mode = morvel::mode::whole;
    const char* style = nullptr;  // the first operand
    const char** texts = nullptr;  // each --text, in order
    std::size_t text_count = 0;
    const char** files = nullptr;  // the operands after STYLE
    std::size_t file_count = 0;
};

// The options, each by its long name and its letter.
struct option_name {
    const char* name;
    char letter;
    bool takes_text;
};
const option_name option_names[] = {
    {"in-place", 'i', false}, {"lines", 'l', false}, {"text", 't', true},
    {"help", 'h', false},     {"version", 'V', false},
};

// Apply one option, spelled long or short, with its TEXT when it takes one.
// Returns -1 to go on, else the exit status.
int apply(char letter, const char* text, options& opt) {
    switch (letter) {
    case 'i': opt.in_place = true; return -1;
    case 'l': opt.mode = morvel::mode::lines; return -1;
    case 't': opt.texts[opt.text_count++] = text; return -1;
    case 'h': return help();
    default: return version();
    }
}

// A long option, "--NAME" or "--NAME=TEXT", shortened to any unambiguous
// prefix; its TEXT may also be the next argument (argv[*i + 1]).
int apply_long(int argc, char** argv, int* i, options& opt) {
    const char* const arg = argv[*i];
    const char* const name = arg + 2;
    const char* const equals = std::strchr(name, '=');
    const std::size_t length = equals ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    const option_name* found = nullptr;
    int matches = 0;
    for (const option_name& o : option_names) {
        if (std::strncmp(o.name, name, length) != 0) continue;
        found = &o;
        if (o.name[length] == '\0') {  // exact
            matches = 1;
            break;
        }
        ++matches;
    }
    if (matches == 0) return usage_error("unrecognized option %s", quoted(arg, true).c_str());
    if (matches > 1) return usage_error("option %s is ambiguous", quoted(arg, true).c_str());
    if (!found->takes_text) {
        if (equals != nullptr) return usage_error("option '--%s' doesn't allow an argument", found->name);
        return apply(found->letter, nullptr, opt);
    }
    const char* text = equals ? equals + 1 : (*i + 1 < argc ? argv[++*i] : nullptr);
    if (text == nullptr) return usage_error("option '--%s' requires an argument", found->name);
    return apply(found->letter, text, opt);
}

// Short options, bundled (-li); one that takes a TEXT takes the rest of the
// argument, else the next one.
int apply_short(int argc, char** argv, int* i, options& opt) {
    for (const char* c = argv[*i] + 1; *c != '\0'; ++c) {
        const option_name* found = nullptr;
        for (const option_name& o : option_names)
            if (o.letter == *c) found = &o;
        if (found == nullptr) {
            const char letter[2] = {*c, '\0'};
            return usage_error("invalid option -- %s", quoted(letter, true).c_str());
        }
        if (!found->takes_text) {
            const int status = apply(*c, nullptr, opt);
            if (status >= 0) return status;
            continue;
        }
        const char* text = c[1] != '\0' ? c + 1 : (*i + 1 < argc ? argv[++*i] : nullptr);
        if (text == nullptr) {
            const char letter[2] = {*c, '\0'};
            return usage_error("option requires an argument -- '%s'", letter);
        }
        return apply(*c, text, opt);
    }
    return -1;
}

// GNU-style options: anywhere among the operands until "--". Returns -1 to
// go on, else the exit status.
//
// Parsed here rather than by getopt_long: MSVC's C library has none, so a
// parser of our own would be needed there anyway; getopt_long's own messages
// print an argument as it is (a crafted option could break the line) under
// argv[0]'s name, and with them turned off every fault comes back as '?' or
// ':', to be told apart again from optopt and optind, whose values after a
// faulty long option differ between C libraries; and glibc's order of
// operands changes with POSIXLY_CORRECT.
int parse(int argc, char** argv, options& opt) {
    bool more_options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int status = -1;
        if (!more_options || arg[0] != '-' || arg[1] == '\0') {
            if (opt.style == nullptr)
                opt.style = arg;
            else
                opt.files[opt.file_count++] = arg;
        } else if (arg[1] != '-') {
            status = apply_short(argc, argv, &i, opt);
        } else if (arg[2] == '\0') {
            more_options = false;
        } else {
            status = apply_long(argc, argv, &i, opt);
        }
        if (status >= 0) return status;
    }
    return -1;
}

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The edits (a byte put in, taken out, changed, or two swapped) from a to b,
// ignoring case; a and b are short.
std::size_t edits(const char* a, const char* b) {
    const std::size_t n = std::strlen(a), m = std::strlen(b);
    std::string row(3 * (m + 1), '\0');  // three rows of counts, each below 256
    auto at = [&](std::size_t i, std::size_t j) -> char& { return row[(i % 3) * (m + 1) + j]; };
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            std::size_t d;
            if (i == 0 || j == 0) {
                d = i + j;
            } else {
                const bool same = folded(a[i - 1]) == folded(b[j - 1]);
                d = static_cast<unsigned char>(at(i - 1, j - 1)) + (same ? 0 : 1);
                d = std::min<std::size_t>(d, static_cast<unsigned char>(at(i - 1, j)) + 1);
                d = std::min<std::size_t>(d, static_cast<unsigned char>(at(i, j - 1)) + 1);
                if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                    d = std::min<std::size_t>(d, static_cast<unsigned char>(at(i - 2, j - 2)) + 1);
            }
            at(i, j) = static_cast<char>(d > 255 ? 255 : d);
        }
    }
    return static_cast<unsigned char>(at(n, m));
}

// Whether one of a and b begins the other, ignoring case.
bool begins(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (folded(*a) != folded(*b)) return false;
    return true;
}

// The style that a mistyped name most likely meant, or null: one that the
// name begins or that begins it (Title, cap, uppercase), else the nearest
// within two edits (titel, uper).
const char* nearest_style(const char* name) {
    if (*name == '\0' || std::strlen(name) > 64) return nullptr;
    for (const char* style : morvel::style_names)
        if (begins(name, style)) return style;
    const char* best = nullptr;
    std::size_t fewest = 3;
    for (const char* style : morvel::style_names) {
        const std::size_t d = edits(name, style);
        if (d < fewest && d < std::strlen(name)) fewest = d, best = style;
    }
    return best;
}

int unknown_style(const char* name) {
    std::string line = "unknown style " + quoted(name, true);
    if (const char* meant = nearest_style(name)) line += std::string("; did you mean '") + meant + "'?";
    say(line.c_str());
    line = "the styles are ";
    for (int k = 0; k < morvel::style_count; ++k) {
        line += morvel::style_names[k];
        line += k + 2 < morvel::style_count ? ", " : k + 2 == morvel::style_count ? " and " : "";
    }
    return usage_error("%s", line.c_str());
}

// The options that do not go together, and the style by its name: -1 and
// the style's index, or the exit status.
int check(const options& opt, int& style_index) {
    if (opt.style == nullptr) return usage_error("missing %s", "STYLE");
    for (int k = 0; k < morvel::style_count; ++k)
        if (std::strcmp(opt.style, morvel::style_names[k]) == 0) style_index = k;
    if (style_index < 0) return unknown_style(opt.style);
    if (opt.text_count != 0 && opt.file_count != 0)
        return usage_error("--text converts its TEXT in place of any FILE: %s", quoted(opt.files[0], true).c_str());
    if (opt.in_place) {
        if (opt.text_count != 0) return usage_error("%s edits FILEs, not a --text", "--in-place");
        if (opt.file_count == 0)
            return usage_error("%s needs a FILE; standard input cannot be edited in place", "--in-place");
        for (std::size_t k = 0; k < opt.file_count; ++k)
            if (std::strcmp(opt.files[k], "-") == 0 || names_a_descriptor(opt.files[k]))
                return usage_error("--in-place cannot edit standard input or another stream (%s)",
                                   quoted(opt.files[k], true).c_str());
    }
    return -1;
}

int run(int argc, char** argv) {
    // The memory of a run, released at its end: room for the lists of the
    // command line, then the block, the only memory the conversion needs.
    struct memory {
        malloced<const char*> lists;
        malloced<char> block;
    } held;
    const std::size_t arguments = static_cast<std::size_t>(argc) + 1;
    held.lists.p = static_cast<const char**>(std::malloc(2 * arguments * sizeof(const char*)));
    if (held.lists.p == nullptr) return out_of_memory();

    options opt;
    opt.texts = held.lists.p;
    opt.files = opt.texts + arguments;
    int status = parse(argc, argv, opt);
    if (status >= 0) return status;
    int style_index = -1;
    status = check(opt, style_index);
    if (status >= 0) return status;
    if (opt.file_count == 0 && opt.text_count == 0) opt.files[opt.file_count++] = "-";

    held.block.p = static_cast<char*>(std::malloc(conversion::memory_size));
    if (held.block.p == nullptr) return out_of_memory();
    conversion conv(static_cast<morvel::style>(style_index), opt.mode, held.block.p);

    if (opt.text_count != 0) return convert_texts(opt.texts, opt.text_count, conv);
    if (opt.in_place) return edit_files(opt.files, opt.file_count, conv);
    return convert_files(opt.files, opt.file_count, conv);
}

}  // namespace

int main(int argc, char** argv) {
    // Only the arguments on Windows and the few lines of --help are held in
    // strings, before any output of a conversion; running out of memory there
    // is reported like a failed allocation of the blocks.
    try {
        return run_with_arguments(argc, argv, run);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}
