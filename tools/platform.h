// The tool's platform layer: raw reads and writes (in binary mode on
// Windows), opening a FILE by its UTF-8 name, the command line as UTF-8, and
// the messages on standard error. Everything that differs between POSIX and
// Windows is here, in tools/platform.cpp; the rest of the tool is written once.
#ifndef MORVEL_TOOLS_PLATFORM_H
#define MORVEL_TOOLS_PLATFORM_H

#include <cstddef>
#include <cstdlib>
#include <string>

namespace tool {

// A block from std::malloc, freed as its holder ends (none while p is null).
template <class T>
struct malloced {
    T* p = nullptr;
    malloced() = default;
    malloced(const malloced&) = delete;
    malloced& operator=(const malloced&) = delete;
    ~malloced() { std::free(p); }
};

// One read or write of at most n bytes, retried when a signal interrupts it:
// the bytes moved, 0 at the end of the input, or -1 with errno set.
long read_some(int fd, char* to, std::size_t n);
long write_some(int fd, const char* from, std::size_t n);

// Whether the next read of fd may wait (Windows is asked nothing: it may).
bool read_may_wait(int fd);

// A FILE named in UTF-8, opened for reading: its descriptor, or -1 with errno.
int open_for_reading(const char* name);
void close_file(int fd);

// A regular file, by its device and inode, to tell whether an input is the
// output (where the system gives no inode, nothing is a regular file here).
struct file_identity {
    bool regular = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
};
file_identity identify(int fd);
bool same_file(int fd, const file_identity& file);
// Whether fd has bytes past its read position, which reading would reach.
bool bytes_ahead(int fd);

// Whether name names one of the process's own descriptors rather than a
// file: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N
// (repeated slashes aside), which standard input may stand behind.
bool names_a_descriptor(const char* name);

// Standard input and output in binary mode, then run(argc, argv) on the
// command line's arguments in UTF-8, whatever the system's code page.
int run_with_arguments(int argc, char** argv, int (*run)(int, char**));

// Messages, each a line on standard error that starts "morvel: ", all
// written here. A NAME is quoted as coreutils quotes one (see quoted()), so
// that no name can break a message's line; a usage error's FORMAT takes its
// word, from the command line, already quoted (quoted(word, true)).
extern const char try_help[];
extern const char standard_input[];  // a NAME shown as it is: "standard input"
std::string quoted(const char* name, bool always = false);
int usage_error(const char* format, const char* what);  // then try_help; returns 2
int out_of_memory();                                    // returns 1
void say(const char* line);                             // "morvel: LINE"
void report(const char* name, int error);               // "morvel: NAME: reason"
void report(const char* name, const char* reason);
// "morvel: NAME: WHAT: reason", and "; AFTER" when given.
void report(const char* name, const char* what, int error, const char* after = nullptr);
int write_error(int error);                             // about standard output; returns 1
// Whether standard output is open; if not, errno is EBADF.
bool output_open();

}  // namespace tool

#endif
