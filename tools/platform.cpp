// The tool's platform layer (see platform.h): the only file of the tool with
// a branch for Windows.

#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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

namespace tool {

const char try_help[] = "Try 'morvel --help' for more information.\n";

// fprintf reads format with what as its only argument, so format may hold one %s and no other
// conversion.
int usage_error(const char* format, const char* what) {
    std::fputs("morvel: ", stderr);
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n%s", try_help);
    return 2;
}

int out_of_memory() {
    std::fputs("morvel: out of memory\n", stderr);
    return 1;
}

void report(const char* name, const char* reason) {
    std::fprintf(stderr, "morvel: %s: %s\n", name, reason);
}

void report(const char* name, int error) {
    report(name, std::strerror(error));
}

// error is what output::flush kept: the errno of the failed write, or EIO when a write moved
// nothing. The returned 1 serves as the exit status.
int write_error(int error) {
    report("cannot write standard output", error);
    return 1;
}

bool names_a_descriptor(const char* name) {
    // The longest prefix below, "/proc/thread-self/fd/", has 21 characters, which leaves 10 for a
    // number and one for the NUL.
    char plain[32];  // longer than any of them
    std::size_t n = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        // Runs of slashes shrink to one, so "//dev///fd/3" is compared as "/dev/fd/3".
        if (*c == '/' && n > 0 && plain[n - 1] == '/') continue;
        if (n + 1 == sizeof plain) return false;
        plain[n++] = *c;
    }
    plain[n] = '\0';
    // The three streams must match whole, while the folders further down match as prefixes,
    // whatever follows them.
    for (const char* stream : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
        if (std::strcmp(plain, stream) == 0) return true;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"})
        if (std::strncmp(plain, folder, std::strlen(folder)) == 0) return true;
    return false;
}

#if defined(_WIN32)

long read_some(int fd, char* to, std::size_t n) {
    return _read(fd, to, static_cast<unsigned>(n));
}

// _write returns an int, so a count is capped at 2^30 to fit it. A short write does no harm, as
// output::flush loops until nothing is left.
long write_some(int fd, const char* from, std::size_t n) {
    return _write(fd, from, static_cast<unsigned>(n > (1u << 30) ? (1u << 30) : n));
}

// Answering true makes convert_stream flush pending output before each read.
bool read_may_wait(int) {
    return true;
}

int open_for_reading(const char* name) {
    // The length -1 makes the size include the ending NUL, so even an empty name gives 1, and 0
    // means failure.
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

// With regular left false here and same_file false below, convert_files never gets as far as
// asking bytes_ahead.
file_identity identify(int) {
    return {};
}

bool same_file(int, const file_identity&) {
    return false;
}

bool bytes_ahead(int) {
    return false;
}

// Windows hands main() its arguments in the ANSI code page, which loses every
// character outside it; take them from the wide command line as UTF-8.
int run_with_arguments(int, char**, int (*run)(int, char**)) {
    // Text mode would turn line feeds into CR LF on output, and on input drop carriage returns and
    // stop at Ctrl-Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) {
        std::fprintf(stderr, "morvel: cannot read the command line\n");
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // An argument that can't be converted becomes an empty string, so those after it keep
        // their positions.
        std::string utf8(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &utf8[0], size, nullptr, nullptr);
        utf8.resize(std::strlen(utf8.c_str()));
        arguments.push_back(std::move(utf8));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    // Pointers are taken only once the vector is complete: growing it moves the strings, and a
    // short string's characters may lie inside the string object itself.
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return run(argc, argv.data());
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
    // A failed poll counts as a wait, which costs only an early flush.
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

file_identity identify(int fd) {
    struct stat st {};
    file_identity file;
    // Terminals, pipes and devices stay non-regular, so same_file never matches them.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        file.regular = true;
        file.device = static_cast<unsigned long long>(st.st_dev);
        file.inode = static_cast<unsigned long long>(st.st_ino);
    }
    return file;
}

bool same_file(int fd, const file_identity& file) {
    const file_identity other = identify(fd);
    return file.regular && other.regular && other.device == file.device && other.inode == file.inode;
}

// The caller flushes first, so st_size includes the tool's own output. At position 10 of 10 bytes
// nothing is ahead; at 0 there is. A failed lseek gives -1, which counts as bytes ahead.
bool bytes_ahead(int fd) {
    struct stat st {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return fstat(fd, &st) == 0 && (at < 0 || at < st.st_size);
}

int run_with_arguments(int argc, char** argv, int (*run)(int, char**)) {
    return run(argc, argv);
}

#endif

}  // namespace tool
