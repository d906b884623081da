// morvel: the command-line host of the morvel library.
//
//   morvel STYLE TEXT...      print each TEXT converted, one per line
//   morvel [--lines] STYLE    convert standard input to standard output

#include <morvel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <vector>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

struct style {
    const char* name;
    char* (*convert)(const char*);
    const char* example;
};

const style styles[] = {
    {"lower", morvel_lower, "Hello, World! -> hello, world!"},
    {"upper", morvel_upper, "Hello, World! -> HELLO, WORLD!"},
    {"inverse", morvel_inverse, "Hello, World! -> hELLO, wORLD!"},
    {"alternating", morvel_alternating, "Hello, World! -> hElLo, WoRlD!"},
    {"sentence", morvel_sentence, "WHAT?yes!no -> What?Yes!No"},
    {"capitalized", morvel_capitalized, "a WALK in the park -> A Walk In The Park"},
    {"title", morvel_title, "a WALK in the park -> A Walk in the Park"},
};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: morvel STYLE [--] TEXT...  print each TEXT converted, one per line\n"
                 "       morvel [--lines] STYLE     convert standard input to standard output\n"
                 "       morvel --help | --version\n"
                 "\n"
                 "Standard input is converted as one text and written back byte for byte;\n"
                 "with --lines each line is converted as a text of its own. A NUL byte is\n"
                 "copied and the bytes after it are converted as a new text.\n"
                 "\n"
                 "styles:\n");
    for (const style& s : styles) std::fprintf(to, "  %-12s %s\n", s.name, s.example);
}

int usage_error(const char* what, const char* arg) {
    std::fprintf(stderr, "morvel: %s: %s\n", what, arg);
    usage(stderr);
    return 2;
}

const style* find_style(const char* name) {
    for (const style& s : styles)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

// Convert one text and append it to out. Returns false when the library
// returned null, which for a non-null text means memory ran out.
bool convert_into(const style& s, const char* text, std::string& out) {
    char* result = s.convert(text);
    if (result == nullptr) return false;
    out.append(result);
    morvel_free(result);
    return true;
}

// Convert the bytes [begin, end), which may hold NUL bytes: each NUL is kept
// and the bytes after it are converted as a text of their own. *end must be
// readable.
bool convert_bytes(const style& s, const char* begin, const char* end, std::string& out) {
    std::string piece;
    const char* p = begin;
    while (true) {
        const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(end - p));
        const char* stop = nul != nullptr ? static_cast<const char*>(nul) : end;
        if (stop == end && p == begin && *end == '\0') {
            if (!convert_into(s, begin, out)) return false;  // no NUL inside and already terminated
        } else {
            piece.assign(p, stop);
            if (!convert_into(s, piece.c_str(), out)) return false;
        }
        if (stop == end) return true;
        out.push_back('\0');
        p = stop + 1;
    }
}

bool read_all(std::FILE* in, std::string& data) {
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, got);
    return std::ferror(in) == 0;
}

int out_of_memory() {
    std::fprintf(stderr, "morvel: out of memory\n");
    return 1;
}

int write_all(const std::string& data) {
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "morvel: cannot write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int convert_stdin(const style& s, bool lines) {
    std::string input;
    if (!read_all(stdin, input)) {
        std::fprintf(stderr, "morvel: cannot read standard input: %s\n", std::strerror(errno));
        return 1;
    }
    std::string output;
    output.reserve(input.size());
    const char* p = input.c_str();  // c_str() ends the whole input with a NUL
    const char* const end = p + input.size();
    if (!lines) {
        if (!convert_bytes(s, p, end, output)) return out_of_memory();
        return write_all(output);
    }
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
        if (!convert_bytes(s, p, stop, output)) return out_of_memory();
        if (stop == end) break;
        output.push_back('\n');
        p = stop + 1;
    }
    return write_all(output);
}

int run(int argc, char** argv) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Options may stand before or after STYLE, up to the first TEXT; "--"
    // ends them, so that a TEXT may begin with '-'.
    bool lines = false;
    bool options = true;
    const style* s = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                options = false;
            } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                usage(stdout);
                return std::fflush(stdout) == 0 ? 0 : 1;
            } else if (std::strcmp(arg, "--version") == 0) {
                std::printf("%s\n", morvel_version());
                return std::fflush(stdout) == 0 ? 0 : 1;
            } else if (std::strcmp(arg, "--lines") == 0) {
                lines = true;
            } else {
                return usage_error("unknown option", arg);
            }
            continue;
        }
        if (s != nullptr) break;  // the first TEXT
        s = find_style(arg);
        if (s == nullptr) return usage_error("unknown style", arg);
    }
    if (s == nullptr) {
        std::fprintf(stderr, "morvel: missing STYLE\n");
        usage(stderr);
        return 2;
    }
    if (i == argc) return convert_stdin(*s, lines);
    if (lines) return usage_error("--lines reads standard input and takes no TEXT", argv[i]);

    std::string output;
    for (; i < argc; ++i) {
        if (!convert_into(*s, argv[i], output)) return out_of_memory();
        output.push_back('\n');
    }
    return write_all(output);
}

}  // namespace

#if defined(_WIN32)
namespace {

// Windows hands main() its arguments in the ANSI code page, which loses every
// character outside it; take them from the wide command line as UTF-8.
int run_with_utf8_arguments() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) {
        std::fprintf(stderr, "morvel: cannot read the command line\n");
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &utf8[0], size, nullptr, nullptr);
        utf8.resize(std::strlen(utf8.c_str()));
        arguments.push_back(std::move(utf8));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return run(argc, argv.data());
}

}  // namespace
#endif

int main(int argc, char** argv) {
    // The input and output are held in memory; running out of it while
    // reading or gathering them is reported like a null result.
    try {
#if defined(_WIN32)
        (void)argc;
        (void)argv;
        return run_with_utf8_arguments();
#else
        return run(argc, argv);
#endif
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}
