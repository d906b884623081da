// morvel: the command-line host of the morvel library.
//
//   morvel STYLE TEXT...      print each TEXT converted, one per line
//   morvel [--lines] STYLE    convert standard input to standard output
//
// Standard input is a stream of texts: a NUL byte ends one and starts the
// next, and with --lines so does a newline. Each text comes out byte for byte
// as one call of the style's export on the whole text would give it, but the
// tool holds at most one block of it at a time, so memory stays bounded
// whatever the input. A text longer than a block is converted piece by piece,
// and each piece is handed to the export after a short prefix that puts the
// style where the text stood at the cut (see carry below). Output is written
// a block at a time, and whenever the next read would wait.

#include <morvel.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#else
#include <poll.h>
#include <unistd.h>
#endif

// Bytes read, converted and written at a time. A test build sets a tiny block
// so that its cuts fall everywhere; the tool itself needs at least 4 bytes.
#ifndef MORVEL_TOOL_BLOCK
#define MORVEL_TOOL_BLOCK (256 * 1024)
#endif

namespace {

constexpr std::size_t block = MORVEL_TOOL_BLOCK;
static_assert(block >= 4, "a title piece may have to hold back 3 bytes and still move on");
static_assert(block < (1ull << 32) - 2, "a place in a block fits in 32 bits");

// What a style must know about the part of a text before a cut, and how the
// tool learns and recreates it:
// - alternating: the parity of the position;
// - sentence: whether a capital is pending;
// - capitalized: whether the last byte was a separator;
// - title: whether a word has been seen, and whether the cut is inside one.
// The tool learns it from the export itself: a probe appended to the piece
// comes back raised or not. The next piece is then converted after a prefix
// that leaves the style in the same state, and the prefix and probe are cut
// from the result. Lower, upper and inverse carry nothing.
enum class carry { none, alternating, sentence, capitalized, title };

struct style {
    const char* name;
    char* (*convert)(const char*);
    const char* example;
    carry kind;
};

const style styles[] = {
    {"lower", morvel_lower, "Hello, World! -> hello, world!", carry::none},
    {"upper", morvel_upper, "Hello, World! -> HELLO, WORLD!", carry::none},
    {"inverse", morvel_inverse, "Hello, World! -> hELLO, wORLD!", carry::none},
    {"alternating", morvel_alternating, "Hello, World! -> hElLo, WoRlD!", carry::alternating},
    {"sentence", morvel_sentence, "WHAT?yes!no -> What?Yes!No", carry::sentence},
    {"capitalized", morvel_capitalized, "a WALK in the park -> A Walk In The Park", carry::capitalized},
    {"title", morvel_title, "a WALK in the park -> A Walk in the Park", carry::title},
};

const char help_text[] =
    "usage: morvel STYLE [--] TEXT...  print each TEXT converted, one per line\n"
    "       morvel [--lines] STYLE     convert standard input to standard output\n"
    "       morvel --help | --version\n"
    "\n"
    "Standard input is converted as one text and written back byte for byte;\n"
    "with --lines each line is converted as a text of its own. A NUL byte is\n"
    "copied and the bytes after it are converted as a new text.\n"
    "\n"
    "styles:\n";

int usage_error(const std::string& fault) {
    std::fprintf(stderr, "morvel: %s\nTry 'morvel --help'.\n", fault.c_str());
    return 2;
}

const style* find_style(const char* name) {
    for (const style& s : styles)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

int out_of_memory() {
    std::fprintf(stderr, "morvel: out of memory\n");
    return 1;
}

int write_error(int error) {
    std::fprintf(stderr, "morvel: cannot write standard output: %s\n", std::strerror(error));
    return 1;
}

int read_error(int error) {
    std::fprintf(stderr, "morvel: cannot read standard input: %s\n", std::strerror(error));
    return 1;
}

// Raw reads and writes of the standard streams, in binary mode on Windows.
#if defined(_WIN32)
long read_some(char* to, std::size_t n) {
    return _read(0, to, static_cast<unsigned>(n));
}
long write_some(const char* from, std::size_t n) {
    return _write(1, from, static_cast<unsigned>(n > (1u << 30) ? (1u << 30) : n));
}
// Whether the next read may wait; Windows is asked nothing and always flushes.
bool read_may_wait() {
    return true;
}
#else
long read_some(char* to, std::size_t n) {
    ssize_t got;
    do got = read(0, to, n);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}
long write_some(const char* from, std::size_t n) {
    ssize_t put;
    do put = write(1, from, n);
    while (put < 0 && errno == EINTR);
    return static_cast<long>(put);
}
bool read_may_wait() {
    pollfd in = {0, POLLIN, 0};
    int ready;
    do ready = poll(&in, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready <= 0;
}
#endif

// Standard output, gathered into writes of up to a block.
class output {
public:
    bool open() {
        data_ = static_cast<char*>(std::malloc(block));
        return data_ != nullptr;
    }
    ~output() { std::free(data_); }

    bool put(const char* from, std::size_t n) {
        if (n > block - used_) {
            if (!flush()) return false;
            if (n >= block / 2) return write_all(from, n);
        }
        std::memcpy(data_ + used_, from, n);
        used_ += n;
        return true;
    }
    bool flush() {
        const std::size_t n = used_;
        used_ = 0;
        return write_all(data_, n);
    }
    bool pending() const { return used_ != 0; }
    int error() const { return error_; }

private:
    bool write_all(const char* from, std::size_t n) {
        while (n > 0) {
            const long put = write_some(from, n);
            if (put <= 0) {
                error_ = put < 0 ? errno : EIO;
                return false;
            }
            from += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }

    char* data_ = nullptr;
    std::size_t used_ = 0;
    int error_ = 0;
};

enum class status { ok, no_memory, write_failed };

bool is_title_separator(char c) {
    return c == '\t' || c == '\n' || c == ' ';
}

// Standard input converted text by text, a block at a time.
class converter {
public:
    converter(const style& s, output& out, bool lines)
        : style_(s),
          out_(out),
          by_copy_(lines && (s.kind == carry::alternating || s.kind == carry::sentence)),
          title_lines_(lines && s.kind == carry::title) {}

    bool open() {
        memory_ = static_cast<char*>(std::malloc(page - 1 + page + 8 + block + room_after));
        if (by_copy_) copy_memory_ = static_cast<char*>(std::malloc(2 * page + 2 * block + 16));
        if (title_lines_) {
            first_bytes_ = static_cast<char*>(std::malloc(block + 2));
            first_at_ = static_cast<std::uint32_t*>(std::malloc((block + 2) * sizeof *first_at_));
        }
        return memory_ != nullptr && (copy_memory_ != nullptr || !by_copy_) &&
               ((first_bytes_ != nullptr && first_at_ != nullptr) || !title_lines_);
    }
    ~converter() {
        std::free(memory_);
        std::free(copy_memory_);
        std::free(first_bytes_);
        std::free(first_at_);
    }

    // Move the have bytes at from, not yet converted, to where the next read
    // of the input, at offset, should go on from them, and return where they
    // begin. Each read lands at the same place in a page as its bytes stand
    // in the file: the kernel's copy into a buffer out of step with the
    // file's pages is several times slower.
    char* settle(const char* from, std::size_t have, unsigned long long offset) {
        const auto address = reinterpret_cast<std::uintptr_t>(memory_);
        char* const base = memory_ + ((page - address % page) % page);
        std::size_t in_page = static_cast<std::size_t>(offset % page);
        if (in_page < room_before + have) in_page += page;
        char* const to = base + in_page - have;
        if (have != 0) std::memmove(to, from, have);
        data_ = to;
        return to;
    }

    // data_[begin, end) is the rest of a text that ends at end: convert it
    // after the prefix that stands for what went before, and start afresh.
    status finish(std::size_t begin, std::size_t end) {
        status result = status::ok;
        if (end > begin) {
            const char saved = data_[end];
            data_[end] = '\0';
            result = convert(begin, end, "");
            data_[end] = saved;
        }
        prefix_ = "";
        return result;
    }

    // data_[begin, end) is a part of a text that goes on after end. Convert
    // as much of it as may be cut off and return where the cut fell; the
    // bytes from there on are converted with what follows.
    std::size_t cut(std::size_t begin, std::size_t end, status& result) {
        std::size_t at = end;
        if (style_.kind == carry::title) at = title_cut(begin, end);
        result = status::ok;
        if (at == begin) return at;
        // The probe goes where the next bytes stand; they are put back after.
        const char* probe = style_.kind == carry::none ? "" : style_.kind == carry::title ? " of" : "a";
        char saved[4];
        std::memcpy(saved, data_ + at, sizeof saved);
        const std::size_t probe_size = std::strlen(probe);
        std::memcpy(data_ + at, probe, probe_size + 1);
        result = convert(begin, at, probe);
        std::memcpy(data_ + at, saved, sizeof saved);
        return at;
    }

private:
    // Room for the longest prefix before a piece, and for the longest probe
    // and a NUL after it.
    static constexpr std::size_t room_before = 2;
    static constexpr std::size_t room_after = 4;
    static constexpr std::size_t page = 4096;

    // A minor word is only recognised whole, so a title piece must not end
    // in the first 3 bytes of a word that began inside it: the cut goes back
    // to just after the last separator among the last 4 bytes. A piece whose
    // last 4 bytes are all of one word ends at least 4 bytes into it, past
    // any minor word; a word carried on from an earlier piece may be cut
    // anywhere, as its first byte has been decided.
    std::size_t title_cut(std::size_t begin, std::size_t end) const {
        const std::size_t look = end - begin < 4 ? end - begin : 4;
        for (std::size_t i = end; i > end - look; --i)
            if (is_title_separator(data_[i - 1])) return i;
        if (look == 4 || std::strcmp(prefix_, "x") == 0) return end;
        return begin;  // a short word: wait for the bytes after it
    }

    // Convert data_[begin, end), NUL-terminated after the probe, with the
    // current prefix written just before it; write the piece's own bytes and
    // learn from the probe what prefix the next piece needs.
    status convert(std::size_t begin, std::size_t end, const char* probe) {
        if (by_copy_) return convert_lines(begin, end, probe);
        const std::size_t prefix_size = std::strlen(prefix_);
        char* text = data_ + begin - prefix_size;
        std::memcpy(text, prefix_, prefix_size);  // over bytes already converted
        char* result = style_.convert(text);
        if (result == nullptr) return status::no_memory;
        const std::size_t size = end - begin;
        if (title_lines_ && !raise_first_words(result + prefix_size, begin, end + std::strlen(probe))) {
            morvel_free(result);
            return status::no_memory;
        }
        const bool ok = out_.put(result + prefix_size, size);
        if (*probe != '\0') learn(result + prefix_size + size, probe, is_title_separator(data_[end - 1]));
        morvel_free(result);
        return ok ? status::ok : status::write_failed;
    }

    // With --lines, alternating and sentence convert all the lines of a
    // piece in one call rather than one call a line, on a copy where each
    // line starts as a text does: for sentence each newline becomes a '.', so
    // that a capital is pending after it, and the result gets its newlines
    // back; for alternating a pad byte goes before each line that would start
    // at an odd position, and the result is written without the pads.
    template <class F>
    static void for_each_newline(const char* from, const char* stop, F&& f) {
        while (const void* found = std::memchr(from, '\n', static_cast<std::size_t>(stop - from))) {
            const char* newline = static_cast<const char*>(found);
            f(newline);
            from = newline + 1;
        }
    }

    // With --lines, title converts all the lines of a piece in one call as
    // well. A newline separates words, so every word comes back as a call on
    // its own line would give it, except the first word of a line: a text's
    // first word has its first byte raised even when it is a minor word, and
    // in the piece only one line holds the text's first word. In a call on
    // one line that byte, the line's first that is not a tab or a space, is
    // raised if it is a small letter and left as it is otherwise, which is
    // what morvel_upper makes of it; so the first bytes of all lines are
    // gathered, converted in one call of morvel_upper and put back into the
    // piece's result. The piece's first line needs nothing: it had its first
    // word before the piece (the prefix says so), or else its first word in
    // the piece is the call's. The probe belongs to the last line: when that
    // line has no word yet, the probe's word is its first and is raised.
    // result holds the result of data_[begin, stop), and data_[stop] is a NUL.
    bool raise_first_words(char* result, std::size_t begin, std::size_t stop) {
        std::size_t count = 0;
        auto line_from = [&](const char* at) {
            while (*at == '\t' || *at == ' ') ++at;
            if (*at == '\n' || *at == '\0') return;  // a line without a word
            first_bytes_[count] = *at;
            first_at_[count++] = static_cast<std::uint32_t>(at - (data_ + begin));
        };
        for_each_newline(data_ + begin, data_ + stop, [&](const char* newline) { line_from(newline + 1); });
        if (count == 0) return true;
        first_bytes_[count] = '\0';
        char* raised = morvel_upper(first_bytes_);
        if (raised == nullptr) return false;
        for (std::size_t i = 0; i < count; ++i) result[first_at_[i]] = raised[i];
        morvel_free(raised);
        return true;
    }

    status convert_lines(std::size_t begin, std::size_t end, const char* probe) {
        const std::size_t prefix_size = std::strlen(prefix_);
        const char* const first = data_ + begin;
        const char* const stop = data_ + end;
        const std::size_t size = end - begin;
        // The copy stands at the same place in a page as the piece: glibc's
        // memcpy is many times slower between buffers a few bytes out of step.
        const auto address = reinterpret_cast<std::uintptr_t>(copy_memory_);
        const auto piece = reinterpret_cast<std::uintptr_t>(first) - prefix_size;
        copy_ = copy_memory_ + (page - address % page) % page + piece % page;
        std::memcpy(copy_, prefix_, prefix_size);
        char* to = copy_ + prefix_size;
        const char* run = first;  // alternating: the lines since the last pad
        if (style_.kind == carry::sentence) {
            std::memcpy(to, first, size);
            for_each_newline(first, stop, [&](const char* newline) { to[newline - first] = '.'; });
            to += size;
        } else {
            for_each_newline(first, stop, [&](const char* newline) {
                const std::size_t lines = static_cast<std::size_t>(newline + 1 - run);
                if ((static_cast<std::size_t>(to - copy_) + lines) % 2 == 0) return;
                std::memcpy(to, run, lines);
                to += lines;
                *to++ = '.';  // the pad; any byte but a letter would do
                run = newline + 1;
            });
            std::memcpy(to, run, static_cast<std::size_t>(stop - run));
            to += stop - run;
        }
        std::memcpy(to, probe, std::strlen(probe) + 1);
        char* result = style_.convert(copy_);
        if (result == nullptr) return status::no_memory;
        char* from = result + prefix_size;
        bool ok = true;
        if (style_.kind == carry::sentence) {
            for_each_newline(first, stop, [&](const char* newline) { from[newline - first] = '\n'; });
            ok = out_.put(from, size);
            from += size;
        } else {
            run = first;
            for_each_newline(first, stop, [&](const char* newline) {
                const std::size_t lines = static_cast<std::size_t>(newline + 1 - run);
                if ((static_cast<std::size_t>(from - result) + lines) % 2 == 0) return;
                ok = ok && out_.put(from, lines);
                from += lines + 1;
                run = newline + 1;
            });
            ok = ok && out_.put(from, static_cast<std::size_t>(stop - run));
            from += stop - run;
        }
        if (*probe != '\0') learn(from, probe, false);
        morvel_free(result);
        return ok ? status::ok : status::write_failed;
    }

    // Set the prefix for the next piece from the probe as the export gave it
    // back: its first letter, after any separator, is raised or not.
    void learn(const char* converted_probe, const char* probe, bool after_separator) {
        const char letter = converted_probe[std::strspn(probe, " ")];
        prefix_ = next_prefix(letter >= 'A' && letter <= 'Z', after_separator);
    }

    // The prefix that recreates, at the start of a text, the state that the
    // probe found at the end of a piece.
    const char* next_prefix(bool raised, bool after_separator) const {
        switch (style_.kind) {
        case carry::alternating:  // "a" raised: the next byte is at an odd position
            return raised ? "x" : "";
        case carry::sentence:     // "a" raised: a capital is pending, as at the start
        case carry::capitalized:  // "a" raised: a word starts, as at the start
            return raised ? "" : "x";
        case carry::title:        // " of" raised: no word yet, as at the start
            if (raised) return "";
            return after_separator ? "x " : "x";  // the next word is not the first / inside a word
        case carry::none:
            break;
        }
        return "";
    }

    const style& style_;
    output& out_;
    const bool by_copy_;    // --lines with alternating or sentence
    const bool title_lines_;  // --lines with title
    char* copy_memory_ = nullptr;
    char* copy_ = nullptr;  // their copy of a piece, each line reset
    char* first_bytes_ = nullptr;          // title: the first byte of each line's first word
    std::uint32_t* first_at_ = nullptr;    // and where it stands in the piece
    char* memory_ = nullptr;
    char* data_ = nullptr;
    const char* prefix_ = "";
};

// The next NUL in data[from, end), or end. With --lines a newline ends a
// text as well, but no style needs a call of its own for each line: a newline
// leaves lower, upper, inverse and capitalized (where it is a separator) as
// at the start of a text, alternating and sentence are reset after each
// newline in a copy (convert_lines), and title raises each line's first word
// after one call (raise_first_words).
std::size_t next_nul(const char* data, std::size_t from, std::size_t end) {
    const void* at = std::memchr(data + from, '\0', end - from);
    return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - data) : end;
}

int convert_stdin(const style& s, bool lines) {
    output out;
    converter conv(s, out, lines);
    if (!out.open() || !conv.open()) return out_of_memory();
    char* data = conv.settle(nullptr, 0, 0);
    std::size_t have = 0;  // bytes in data[0, have), the start of a text's rest
    unsigned long long offset = 0;  // bytes of input read
    bool more = true;
    auto failed = [&](status st) {
        return st == status::no_memory ? out_of_memory() : write_error(out.error());
    };
    while (more) {
        // Output waits only while input keeps coming.
        if (out.pending() && read_may_wait() && !out.flush()) return write_error(out.error());
        const long got = read_some(data + have, block - have);
        if (got < 0) {
            const int error = errno;
            if (!out.flush()) return write_error(out.error());
            return read_error(error);
        }
        more = got > 0;
        offset += static_cast<unsigned long long>(got);
        const std::size_t end = have + static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (true) {
            const std::size_t stop = next_nul(data, at, end);
            if (stop < end) {
                const status st = conv.finish(at, stop);
                if (st != status::ok) return failed(st);
                if (!out.put(data + stop, 1)) return write_error(out.error());
                at = stop + 1;
            } else if (!more) {
                const status st = conv.finish(at, end);
                if (st != status::ok) return failed(st);
                at = end;
                break;
            } else {
                status st;
                at = conv.cut(at, end, st);
                if (st != status::ok) return failed(st);
                break;
            }
        }
        have = end - at;
        data = conv.settle(data + at, have, offset);
    }
    return out.flush() ? 0 : write_error(out.error());
}

// Writes a whole text to standard output and flushes it.
int print(const char* text, std::size_t n) {
    if (std::fwrite(text, 1, n, stdout) != n || std::fflush(stdout) != 0) return write_error(errno);
    return 0;
}

int help() {
    std::string text = help_text;
    for (const style& s : styles) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-12s %s\n", s.name, s.example);
        text += line;
    }
    return print(text.data(), text.size());
}

int version() {
    const std::string text = std::string("morvel ") + morvel_version() + "\n";
    return print(text.data(), text.size());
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
                return help();
            } else if (std::strcmp(arg, "--version") == 0) {
                return version();
            } else if (std::strcmp(arg, "--lines") == 0) {
                lines = true;
            } else {
                return usage_error(std::string("unknown option: ") + arg);
            }
            continue;
        }
        if (s != nullptr) break;  // the first TEXT
        s = find_style(arg);
        if (s == nullptr) return usage_error(std::string("unknown style: ") + arg);
    }
    if (s == nullptr) return usage_error("missing STYLE");
    if (i == argc) return convert_stdin(*s, lines);
    if (lines) return usage_error(std::string("--lines reads standard input and takes no TEXT: ") + argv[i]);

    output out;
    if (!out.open()) return out_of_memory();
    for (; i < argc; ++i) {
        char* result = s->convert(argv[i]);
        if (result == nullptr) return out_of_memory();
        const bool ok = out.put(result, std::strlen(result)) && out.put("\n", 1);
        morvel_free(result);
        if (!ok) return write_error(out.error());
    }
    return out.flush() ? 0 : write_error(out.error());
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
    // Only the arguments and the few lines of --help are held in strings;
    // running out of memory there is reported like a null result.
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
