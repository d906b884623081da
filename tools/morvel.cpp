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
// The tool links the conversion core (src/core.h) and converts a block at a
// time, carrying the style's state from each block to the next, so its memory
// stays bounded whatever the input. It allocates its two blocks at the start
// and nothing while it converts. Output is written a block at a time, and
// whenever the next read would wait.

#include <morvel.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Bytes read, converted and written at a time. A test build sets a tiny block
// so that its cuts fall everywhere; a title span may hold back 3 bytes, so a
// block must hold at least one more.
#ifndef MORVEL_TOOL_BLOCK
#define MORVEL_TOOL_BLOCK (256 * 1024)
#endif

namespace {

using morvel::byte;

constexpr std::size_t block = MORVEL_TOOL_BLOCK;
constexpr std::size_t held_back_most = morvel::most_held_back;  // what a title span may leave for the next
static_assert(block > held_back_most, "every span must convert at least one byte");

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

const char try_help[] = "Try 'morvel --help' for more information.\n";

int usage_error(const std::string& fault) {
    std::fprintf(stderr, "morvel: %s\n%s", fault.c_str(), try_help);
    return 2;
}

int out_of_memory() {
    std::fprintf(stderr, "morvel: out of memory\n");
    return 1;
}

// A fault of one file: "morvel: NAME: reason".
void report(const char* name, int error) {
    std::fprintf(stderr, "morvel: %s: %s\n", name, std::strerror(error));
}

int write_error(int error) {
    report("cannot write standard output", error);
    return 1;
}

// ---------------------------------------------------------------------------
// Raw reads and writes, in binary mode on Windows.

#if defined(_WIN32)
long read_some(int fd, char* to, std::size_t n) {
    return _read(fd, to, static_cast<unsigned>(n));
}
long write_some(int fd, const char* from, std::size_t n) {
    return _write(fd, from, static_cast<unsigned>(n > (1u << 30) ? (1u << 30) : n));
}
// Whether the next read may wait; Windows is asked nothing and always flushes.
bool read_may_wait(int) {
    return true;
}
// A file named in UTF-8, opened for reading.
int open_for_reading(const char* name) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (size <= 0) {
        errno = ENOENT;
        return -1;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name, -1, &wide[0], size);
    return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
}
void close_file(int fd) {
    _close(fd);
}
#else
long read_some(int fd, char* to, std::size_t n) {
    ssize_t got;
    do got = read(fd, to, n);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}
long write_some(int fd, const char* from, std::size_t n) {
    ssize_t put;
    do put = write(fd, from, n);
    while (put < 0 && errno == EINTR);
    return static_cast<long>(put);
}
bool read_may_wait(int fd) {
    pollfd in = {fd, POLLIN, 0};
    int ready;
    do ready = poll(&in, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready <= 0;
}
int open_for_reading(const char* name) {
    int fd;
    do fd = open(name, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}
void close_file(int fd) {
    close(fd);
}
#endif

// ---------------------------------------------------------------------------
// Output, gathered into writes of up to a block. The conversion writes
// straight into it.
class output {
public:
    explicit output(char* data) : data_(data) {}

    void reset(int fd) {
        fd_ = fd;
        used_ = 0;
        error_ = 0;
    }

    // Room for n <= block bytes at the end, after a flush if need be.
    char* room(std::size_t n) {
        if (n > block - used_ && !flush()) return nullptr;
        return data_ + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    bool put(const char* from, std::size_t n) {
        char* to = room(n);
        if (to == nullptr) return false;
        std::memcpy(to, from, n);
        commit(n);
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
            const long put = write_some(fd_, from, n);
            if (put <= 0) {
                error_ = put < 0 ? errno : EIO;
                return false;
            }
            from += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }

    char* data_;
    int fd_ = 1;
    std::size_t used_ = 0;
    int error_ = 0;
};

// ---------------------------------------------------------------------------
// A text converted span by span into the output, carrying the style's state.
class converter {
public:
    converter(morvel::style s, morvel::mode m, output& out) : style_(s), mode_(m), out_(out) {}

    // Convert in[0, n), n <= block, as part of the current text (its end
    // when last), and return how many bytes were converted: all of them
    // unless a title span holds back a word's start, which the caller passes
    // again at the front of the next span. Returns n + 1 when the output
    // cannot be written.
    std::size_t span(const char* in, std::size_t n, bool last) {
        char* to = out_.room(n);
        if (to == nullptr) return n + 1;
        const std::size_t done = morvel::convert_span(style_, reinterpret_cast<const byte*>(in),
                                                      reinterpret_cast<byte*>(to), n, state_, mode_, last);
        out_.commit(done);
        return done;
    }

    // Convert in[0, n) of any length as the whole rest of the current text
    // and start the next; false when the output cannot be written.
    bool finish(const char* in, std::size_t n) {
        do {
            const std::size_t piece = n < block ? n : block;
            const std::size_t done = span(in, piece, piece == n);
            if (done > piece) return false;
            in += done;
            n -= done;
        } while (n != 0);
        state_ = morvel::carry{};
        return true;
    }

    void start_text() { state_ = morvel::carry{}; }

private:
    const morvel::style style_;
    const morvel::mode mode_;
    output& out_;
    morvel::carry state_{};
};

// What reading one input came to.
struct outcome {
    int read_error = 0;     // the input ended early with this error
    bool written = true;    // false: the output could not be written
};

// The input buffer: a read lands at the same place in a page as its bytes
// stand in the file, as the kernel's copy into a buffer out of step with the
// file's pages is several times slower. Bytes held back by a title span stand
// just before it.
class input_buffer {
public:
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t size = page - 1 + page + held_back_most + block;

    explicit input_buffer(char* memory) : memory_(memory) {}

    // Move the have bytes at from to where a read of the input at offset
    // should go on from them, and return where they begin.
    char* settle(const char* from, std::size_t have, unsigned long long offset) {
        const auto address = reinterpret_cast<std::uintptr_t>(memory_);
        char* const base = memory_ + ((page - address % page) % page);
        std::size_t in_page = static_cast<std::size_t>(offset % page);
        if (in_page < have) in_page += page;
        char* const to = base + in_page - have;
        if (have != 0) std::memmove(to, from, have);
        return to;
    }

private:
    char* memory_;
};

// Convert everything that can be read from fd, text by text, into out.
outcome convert_stream(int fd, converter& conv, output& out, input_buffer& buffer) {
    outcome result;
    conv.start_text();
    char* data = buffer.settle(nullptr, 0, 0);
    std::size_t have = 0;  // held back from the last span, at data
    unsigned long long offset = 0;
    bool more = true;
    while (more) {
        // Output waits only while input keeps coming.
        if (out.pending() && read_may_wait(fd) && !out.flush()) {
            result.written = false;
            return result;
        }
        long got = read_some(fd, data + have, block - have);
        if (got < 0) {
            result.read_error = errno;  // the text ends here, and what was read is written
            got = 0;
        }
        more = got > 0;
        offset += static_cast<unsigned long long>(got);
        // A NUL in the block ends a text and starts the next; the core sees
        // to that inside the span.
        const std::size_t end = have + static_cast<std::size_t>(got);
        if (!more) {
            if (!conv.finish(data, end)) result.written = false;
            return result;
        }
        const std::size_t done = conv.span(data, end, false);
        if (done > end) {
            result.written = false;
            return result;
        }
        have = end - done;
        data = buffer.settle(data + done, have, offset);
    }
    return result;
}

// ---------------------------------------------------------------------------
// In-place editing: each file is converted into a temporary file in its own
// directory, named .morvel-XXXXXX, which is flushed to disk and renamed over
// it. A signal that ends the tool removes the temporary first; only one
// exists at a time, and a signal handler can reach nothing but static data,
// so its name is kept here.

#if !defined(_WIN32)

char temporary_name[8192];
volatile std::sig_atomic_t temporary_exists = 0;

const int fatal_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

extern "C" void remove_temporary_and_die(int sig) {
    if (temporary_exists) unlink(temporary_name);
    signal(sig, SIG_DFL);
    raise(sig);
}

class signals_held {
public:
    signals_held() {
        sigset_t all;
        sigemptyset(&all);
        for (int sig : fatal_signals) sigaddset(&all, sig);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

void catch_fatal_signals() {
    for (int sig : fatal_signals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: keep it so
        struct sigaction act {};
        act.sa_handler = remove_temporary_and_die;
        sigemptyset(&act.sa_mask);
        for (int other : fatal_signals) sigaddset(&act.sa_mask, other);
        sigaction(sig, &act, nullptr);
    }
}

void remove_temporary() {
    signals_held held;
    if (temporary_exists) unlink(temporary_name);
    temporary_exists = 0;
}

// Edit one file in place; false (with a message) when it is left as it was.
// A symbolic link is followed to the file it names, which is edited in its
// own directory, and the link kept. Nothing here allocates but realpath.
bool edit_in_place(const char* name, converter& conv, output& out, input_buffer& buffer) {
    char* const target = realpath(name, nullptr);
    if (target == nullptr) {
        report(name, errno);
        return false;
    }
    struct free_target {
        char* p;
        ~free_target() { std::free(p); }
    } owned{target};
    const int in = open_for_reading(target);
    if (in < 0) {
        report(name, errno);
        return false;
    }
    struct stat original {};
    if (fstat(in, &original) != 0) {
        report(name, errno);
        close_file(in);
        return false;
    }
    if (!S_ISREG(original.st_mode)) {
        std::fprintf(stderr, "morvel: %s: not a regular file\n", name);
        close_file(in);
        return false;
    }
    static const char suffix[] = ".morvel-XXXXXX";
    const std::size_t dir_size = static_cast<std::size_t>(std::strrchr(target, '/') - target) + 1;  // with '/'
    if (dir_size + sizeof suffix > sizeof temporary_name) {
        close_file(in);
        report(name, ENAMETOOLONG);
        return false;
    }
    int temp;
    {
        signals_held held;
        std::memcpy(temporary_name, target, dir_size);
        std::memcpy(temporary_name + dir_size, suffix, sizeof suffix);
        temp = mkstemp(temporary_name);
        if (temp >= 0) {
            temporary_exists = 1;
            fcntl(temp, F_SETFD, FD_CLOEXEC);
        }
    }
    if (temp < 0) {
        const int e = errno;
        close_file(in);
        std::fprintf(stderr, "morvel: %s: cannot create a file in its directory: %s\n", name, std::strerror(e));
        return false;
    }
    // The owner and group where allowed (as root), then the permission bits,
    // which a change of owner may have cleared.
    if (fchown(temp, original.st_uid, original.st_gid) != 0) {
        // Another user's file: the new one is ours, as with any editor's copy.
    }
    bool ok = fchmod(temp, original.st_mode & 07777) == 0;
    int error = ok ? 0 : errno;
    if (ok) {
        out.reset(temp);
        const outcome got = convert_stream(in, conv, out, buffer);
        if (got.read_error != 0) {
            ok = false;
            error = got.read_error;
        } else if (!got.written || !out.flush()) {
            ok = false;
            error = out.error();
        } else if (fsync(temp) != 0) {
            ok = false;
            error = errno;
        }
    }
    close_file(in);
    if (close(temp) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        signals_held held;
        if (rename(temporary_name, target) == 0) {
            temporary_exists = 0;
        } else {
            ok = false;
            error = errno;
        }
    }
    if (!ok) {
        remove_temporary();
        report(name, error);
        return false;
    }
    // The rename itself to disk as well.
    target[dir_size == 1 ? 1 : dir_size - 1] = '\0';
    const int dir = open(target, O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

#endif  // !_WIN32

// ---------------------------------------------------------------------------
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
        "See morvel(1) for the rules of each style.\n";
    return print(text);
}

int version() {
    return print(std::string("morvel ") + MORVEL_VERSION + "\n");
}

struct options {
    bool in_place = false;
    bool lines = false;
    int texts = 0;        // how many --text
    int operands = 0;     // STYLE and the FILEs
    const char* style = nullptr;
    const char* first_file = nullptr;
    bool stdin_named = false;  // "-" among the FILEs
};

// GNU-style options: anywhere among the operands until "--"; short options
// may be bundled (-li), -t takes its TEXT attached or as the next argument,
// long options may be shortened to any unambiguous prefix and --text takes
// TEXT after '=' or as the next argument. The arguments are walked again for
// each use, rather than gathered, so that nothing is allocated before the
// blocks: each TEXT goes to on_text and each operand to on_operand in order.
// Returns -1 to go on, else the exit status.
template <class OnText, class OnOperand>
int parse(int argc, char** argv, options& opt, OnText&& on_text, OnOperand&& on_operand) {
    struct long_option {
        const char* name;
        char short_name;
    };
    static const long_option longs[] = {
        {"in-place", 'i'}, {"lines", 'l'}, {"text", 't'}, {"help", 'h'}, {"version", 'V'},
    };
    char fault[160];
    auto fail = [&fault](const char* format, const char* what) {
        std::snprintf(fault, sizeof fault, format, what);
        std::fprintf(stderr, "morvel: %s\n%s", fault, try_help);
        return 2;
    };
    bool more_options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!more_options || arg[0] != '-' || arg[1] == '\0') {
            on_operand(arg);
            continue;
        }
        if (arg[1] == '-') {
            if (arg[2] == '\0') {
                more_options = false;
                continue;
            }
            const char* name = arg + 2;
            const char* equals = std::strchr(name, '=');
            const std::size_t length = equals ? static_cast<std::size_t>(equals - name) : std::strlen(name);
            const long_option* found = nullptr;
            int matches = 0;
            for (const long_option& o : longs) {
                if (std::strncmp(o.name, name, length) != 0) continue;
                found = &o;
                if (o.name[length] == '\0') {  // exact
                    matches = 1;
                    break;
                }
                ++matches;
            }
            if (matches == 0) return fail("unrecognized option '%s'", arg);
            if (matches > 1) return fail("option '%s' is ambiguous", arg);
            if (found->short_name == 't') {
                const char* text = equals ? equals + 1 : (i + 1 < argc ? argv[++i] : nullptr);
                if (text == nullptr) return fail("option '%s' requires an argument", "--text");
                on_text(text);
                continue;
            }
            if (equals != nullptr) return fail("option '--%s' doesn't allow an argument", found->name);
            switch (found->short_name) {
            case 'i': opt.in_place = true; break;
            case 'l': opt.lines = true; break;
            case 'h': return help();
            default: return version();
            }
            continue;
        }
        bool text_taken = false;  // -t takes the rest of its argument
        for (const char* c = arg + 1; *c != '\0' && !text_taken; ++c) {
            switch (*c) {
            case 'i': opt.in_place = true; break;
            case 'l': opt.lines = true; break;
            case 'h': return help();
            case 'V': return version();
            case 't': {
                // The rest of the argument, else the next one, is the TEXT.
                const char* text = c[1] != '\0' ? c + 1 : (i + 1 < argc ? argv[++i] : nullptr);
                if (text == nullptr) return fail("option requires an argument -- '%s'", "t");
                on_text(text);
                text_taken = true;
                break;
            }
            default: {
                const char letter[2] = {*c, '\0'};
                return fail("invalid option -- '%s'", letter);
            }
            }
        }
    }
    return -1;
}

int run(int argc, char** argv) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    options opt;
    const int parsed = parse(
        argc, argv, opt, [&](const char*) { ++opt.texts; },
        [&](const char* operand) {
            if (opt.operands == 0) opt.style = operand;
            if (opt.operands == 1) opt.first_file = operand;
            if (opt.operands >= 1 && std::strcmp(operand, "-") == 0) opt.stdin_named = true;
            ++opt.operands;
        });
    if (parsed >= 0) return parsed;
    if (opt.style == nullptr) return usage_error("missing STYLE");
    int style_index = -1;
    for (int k = 0; k < morvel::style_count; ++k)
        if (std::strcmp(opt.style, morvel::style_names[k]) == 0) style_index = k;
    if (style_index < 0) return usage_error(std::string("unknown style '") + opt.style + "'");
    if (opt.texts != 0 && opt.first_file != nullptr)
        return usage_error(std::string("--text converts its TEXT in place of any FILE: '") + opt.first_file + "'");
    if (opt.in_place) {
        if (opt.texts != 0) return usage_error("--in-place edits FILEs, not a --text");
        if (opt.first_file == nullptr)
            return usage_error("--in-place needs a FILE; standard input cannot be edited in place");
        if (opt.stdin_named) return usage_error("--in-place cannot edit standard input ('-')");
#if defined(_WIN32)
        std::fprintf(stderr, "morvel: --in-place is not supported on Windows\n");
        return 1;
#endif
    }

    // The two blocks, the only memory the conversion needs.
    char* const in_memory = static_cast<char*>(std::malloc(input_buffer::size));
    char* const out_memory = static_cast<char*>(std::malloc(block));
    struct release {
        char* a;
        char* b;
        ~release() {
            std::free(a);
            std::free(b);
        }
    } held{in_memory, out_memory};
    if (in_memory == nullptr || out_memory == nullptr) return out_of_memory();
    output out(out_memory);
    input_buffer buffer(in_memory);
    converter conv(static_cast<morvel::style>(style_index), opt.lines ? morvel::mode::lines : morvel::mode::whole,
                   out);
    auto no_text = [](const char*) {};
    int status = 0;
    bool written = true;

    if (opt.texts != 0) {
        parse(argc, argv, opt, [&](const char* text) {
            written = written && conv.finish(text, std::strlen(text)) && out.put("\n", 1);
        }, [](const char*) {});
        return written && out.flush() ? 0 : write_error(out.error());
    }

#if !defined(_WIN32)
    if (opt.in_place) {
        catch_fatal_signals();
        int seen = 0;
        parse(argc, argv, opt, no_text, [&](const char* file) {
            if (seen++ != 0 && !edit_in_place(file, conv, out, buffer)) status = 1;
        });
        return status;
    }
#endif
    auto convert_file = [&](const char* file) {
        if (!written) return;
        const bool is_stdin = std::strcmp(file, "-") == 0;
        const int fd = is_stdin ? 0 : open_for_reading(file);
        if (fd < 0) {
            report(file, errno);
            status = 1;
            return;
        }
        const outcome got = convert_stream(fd, conv, out, buffer);
        if (!is_stdin) close_file(fd);
        written = got.written;
        if (written && got.read_error != 0) {
            // What was read before the error is written out first.
            written = out.flush();
            if (written) report(is_stdin ? "standard input" : file, got.read_error);
            status = 1;
        }
    };
    if (opt.first_file == nullptr) {
        convert_file("-");
    } else {
        int seen = 0;
        parse(argc, argv, opt, no_text, [&](const char* file) {
            if (seen++ != 0) convert_file(file);
        });
    }
    if (!written || !out.flush()) return write_error(out.error());
    return status;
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
    // Only the arguments, file names and the few lines of --help are held in
    // strings, before any output of a conversion; running out of memory
    // there is reported like a failed allocation of the blocks.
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
