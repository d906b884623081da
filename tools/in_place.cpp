// In-place editing (see in_place.h), on POSIX systems with Linux's calls for
// extended attributes (glibc and musl both have them).
//
// Each FILE is converted into a temporary file in the directory of the file
// it names (through any symbolic links), .morvel-XXXXXX, created private
// (0600). Once its content is complete and flushed to disk it gets the
// original's owner and group where allowed, its extended attributes (the ACL
// among them, as system.posix_acl_access) and last its mode (less a
// set-user-ID or set-group-ID bit, and the group's bits, that would now name
// us), is flushed again and renamed over the original, and the directory is
// flushed too. Everything is done relative to an open descriptor of that
// directory, so a path of any length is edited, and the original is checked,
// just before the rename, to be the file that was read and unchanged since.
#include "in_place.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace tool {
namespace {

// The temporary, for the signal handler, which can reach nothing but static
// data: its directory's descriptor while it exists (else -1), and its name
// there. Only one exists at a time; both change only while signals are held.
char temporary_name[] = ".morvel-XXXXXX";
volatile std::sig_atomic_t temporary_directory = -1;

extern "C" void remove_temporary_and_die(int sig) {
    const int dir = temporary_directory;
    if (dir >= 0) unlinkat(dir, temporary_name, 0);
    signal(sig, SIG_DFL);
    raise(sig);  // delivered with the default action once the handler returns
}

// Whether a signal's default action ends the process (or leaves a core):
// every signal but those that are ignored, stop or continue by default.
bool ends_process(int sig) {
    switch (sig) {
    case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGTSTP: case SIGTTIN: case SIGTTOU:
    case SIGURG: case SIGWINCH:
        return false;
    default:
        return true;
    }
}

// Every signal blocked while the temporary comes or goes.
class signals_held {
public:
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

// Every signal that ends the process by default removes the temporary first,
// but one ignored by whoever started us, which stays ignored. Only SIGKILL
// (and SIGSTOP, which does not end it) cannot be caught.
void catch_fatal_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!ends_process(sig)) continue;
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;  // one that the C library keeps for itself
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = remove_temporary_and_die;
        sigfillset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

// A descriptor, closed at the end of its scope.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    explicit descriptor(int d) : fd(d) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { reset(-1); }
    void reset(int d) {
        if (fd >= 0) close(fd);
        fd = d;
    }
};

int open_directory_at(int at, const char* path) {
    int fd;
    do fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The directory path[0, n) relative to at (AT_FDCWD, or a directory), opened
// in pieces shorter than PATH_MAX cut at slashes, so that a path of any
// length is reached; -1 with errno when it cannot be.
int open_directory(int at, const char* path, std::size_t n) {
    if (n == 0) return open_directory_at(at, ".");
    char piece[PATH_MAX];
    descriptor current;  // the piece opened last; at until there is one
    while (n > 0) {
        std::size_t take = n;
        if (take >= sizeof piece) {
            take = sizeof piece - 1;
            while (take > 0 && path[take - 1] != '/') --take;
            if (take == 0) {
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        std::memcpy(piece, path, take);
        piece[take] = '\0';
        const int next = open_directory_at(current.fd >= 0 ? current.fd : at, piece);
        if (next < 0) return -1;
        current.reset(next);
        path += take;
        n -= take;
    }
    const int fd = current.fd;
    current.fd = -1;
    return fd;
}

// Whether the directory fd is on /proc, whose links name open files by
// their descriptors (or a process's own files) rather than by a path.
bool in_proc(int fd) {
    constexpr long proc_magic = 0x9fa0;  // PROC_SUPER_MAGIC
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == proc_magic;
}

// Whether a symbolic link st in the directory dir may be followed, by the
// rule of Linux's fs.protected_symlinks, applied whatever that is set to: in
// a sticky directory that anyone may write, only a link of ours or of the
// directory's owner. Another user's link there may have been planted to
// make us rewrite a file of its choosing.
bool may_follow(int dir, const struct stat& st) {
    struct stat dir_st {};
    if (fstat(dir, &dir_st) != 0) return false;
    const bool shared = (dir_st.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || st.st_uid == geteuid() || st.st_uid == dir_st.st_uid;
}

// A FILE found for editing: its directory, its name there, and the file
// itself, opened for reading, with what it was when it was opened.
struct found_file {
    descriptor dir;
    descriptor in;
    const char* base = nullptr;  // in link[] or in the operand
    bool no_directory = false;   // find() failed to open the directory
    bool stream = false;         // find() met a link to one of the tool's own streams
    bool unsafe_link = false;    // find() met a link that it would not follow
    struct stat st {};
    char link[2][PATH_MAX];  // the targets of symbolic links on the way
};

// Find name, following symbolic links at its end to the file they name
// where may_follow() allows (links inside the path the system follows
// itself), and open it without waiting, so that a FIFO with no writer or a
// device that waits is refused at once; false with errno when it cannot be
// opened.
bool find(const char* name, found_file& file) {
    if (*name == '\0') {
        errno = ENOENT;
        return false;
    }
    int at = AT_FDCWD;
    descriptor previous;  // the directory a relative link's target starts from
    for (int links = 0;; ++links) {
        const char* const slash = std::strrchr(name, '/');
        const std::size_t dir_size = slash == nullptr ? 0 : slash == name ? 1 : static_cast<std::size_t>(slash - name);
        file.dir.reset(open_directory(at, name, dir_size));
        if (file.dir.fd < 0) {
            file.no_directory = errno == EACCES;  // a directory on the way, or the last, that cannot be read
            return false;
        }
        file.base = slash == nullptr ? name : slash[1] != '\0' ? slash + 1 : ".";
        int in;
        do in = openat(file.dir.fd, file.base, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        while (in < 0 && errno == EINTR);
        if (in >= 0) {
            file.in.reset(in);
            return fstat(in, &file.st) == 0;
        }
        const int error = errno;
        // The link itself, so that the owner checked is that of the link read.
        descriptor link;
        do link.reset(openat(file.dir.fd, file.base, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        while (link.fd < 0 && errno == EINTR);
        struct stat link_st {};
        if (link.fd < 0 || fstat(link.fd, &link_st) != 0 || !S_ISLNK(link_st.st_mode)) {
            errno = error;  // not a link: the reason the open failed
            return false;
        }
        if (!may_follow(file.dir.fd, link_st)) {
            file.unsafe_link = true;
            return false;
        }
        char* const target = file.link[links % 2];
        const ssize_t got = readlinkat(link.fd, "", target, PATH_MAX);
        if (got < 0) return false;
        if (got >= PATH_MAX || links == 40) {
            errno = got >= PATH_MAX ? ENAMETOOLONG : ELOOP;
            return false;
        }
        target[got] = '\0';
        // /dev/stdin, through a link of its own, or a descriptor's link in
        // /proc however its path is spelled (/proc/./self/fd/0).
        if (names_a_descriptor(target) || in_proc(file.dir.fd)) {
            file.stream = true;
            return false;
        }
        previous.reset(file.dir.fd);  // the link's directory, where its target starts
        file.dir.fd = -1;
        at = previous.fd;
        name = target;
    }
}

// Six letters and digits for the temporary's name, from a generator seeded
// by the clock and the process; a name that exists is tried again.
void fill_name(std::uint64_t& state) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    state += 0x9e3779b97f4a7c15u;  // splitmix64
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    char* const x = temporary_name + sizeof temporary_name - 7;
    for (int k = 0; k < 6; ++k, z /= 62) x[k] = digits[z % 62];
}

int create_temporary(int dir) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t state = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(getpid()) << 20);
    for (int tries = 0; tries < 1000; ++tries) {
        signals_held held;
        fill_name(state);
        const int fd = openat(dir, temporary_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temporary_directory = dir;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) return -1;
    }
    errno = EEXIST;
    return -1;
}

void remove_temporary() {
    signals_held held;
    if (temporary_directory >= 0) unlinkat(temporary_directory, temporary_name, 0);
    temporary_directory = -1;
}

// The extended attributes of from given to to, and those of to that from
// lacks (an ACL inherited from the directory's default) removed; none where
// the file system has none. The lists and a value take up to 64 KiB each.
// False, with a message about FILE name, when one could not be.
constexpr std::size_t attribute_size_most = 65536;

struct attribute_memory {
    malloced<char> from_names, to_names, value, other;
};

// The names of fd's attributes into names (allocated), their total length
// into size; false with errno.
bool list_attributes(int fd, char*& names, ssize_t& size) {
    size = flistxattr(fd, nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) size = 0;
    if (size <= 0) return size == 0;
    names = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (names == nullptr) {
        errno = ENOMEM;
        return false;
    }
    size = flistxattr(fd, names, static_cast<std::size_t>(size));  // ERANGE if it grew since
    return size >= 0;
}

bool listed(const char* names, ssize_t size, const char* name) {
    for (const char* n = names; n < names + size; n += std::strlen(n) + 1)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

int copy_attributes_or_fail(int from, int to, const char*& failed, attribute_memory& memory) {
    failed = "";
    ssize_t from_size = 0;
    ssize_t to_size = 0;
    if (!list_attributes(from, memory.from_names.p, from_size) || !list_attributes(to, memory.to_names.p, to_size))
        return errno;
    for (const char* name = memory.to_names.p; name < memory.to_names.p + to_size;
         name += std::strlen(name) + 1) {
        if (listed(memory.from_names.p, from_size, name)) continue;
        failed = name;
        // One already gone is removed: on XFS, removing system.posix_acl_access
        // takes XFS's own trusted.SGI_ACL_FILE with it (ENODATA is ENOATTR).
        if (fremovexattr(to, name) != 0 && errno != ENODATA) return errno;
    }
    if (from_size == 0) return 0;
    memory.value.p = static_cast<char*>(std::malloc(attribute_size_most));
    memory.other.p = static_cast<char*>(std::malloc(attribute_size_most));
    if (memory.value.p == nullptr || memory.other.p == nullptr) {
        failed = "";
        return ENOMEM;
    }
    for (const char* name = memory.from_names.p; name < memory.from_names.p + from_size;
         name += std::strlen(name) + 1) {
        failed = name;
        const ssize_t size = fgetxattr(from, name, memory.value.p, attribute_size_most);
        if (size < 0) return errno;
        if (fsetxattr(to, name, memory.value.p, static_cast<std::size_t>(size), 0) == 0) continue;
        // One that may not be set (a security label) is no loss when the new
        // file already has it as it was.
        const int error = errno;
        const ssize_t has = fgetxattr(to, name, memory.other.p, attribute_size_most);
        if (has != size || std::memcmp(memory.value.p, memory.other.p, static_cast<std::size_t>(size)) != 0) return error;
    }
    return 0;
}

bool copy_attributes(int from, int to, const char* file) {
    attribute_memory memory;
    const char* name = "";
    const int error = copy_attributes_or_fail(from, to, name, memory);
    if (error == 0) return true;
    const std::string what = *name ? "cannot copy its extended attribute " + quoted(name, true)
                                   : std::string("cannot copy its extended attributes");
    report(file, what.c_str(), error, "left as it was");
    return false;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the original, as it is now in its directory, is still the file
// that was read, unchanged since it was opened.
bool unchanged(const found_file& file) {
    struct stat now {};
    struct stat named {};
    return fstat(file.in.fd, &now) == 0 && fstatat(file.dir.fd, file.base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == file.st.st_dev && named.st_ino == file.st.st_ino && now.st_size == file.st.st_size &&
           same_time(now.st_mtim, file.st.st_mtim) && same_time(now.st_ctim, file.st.st_ctim);
}

// The original's permission bits for the new file fd, as far as they mean
// the same there: where its owner could not be given, no set-user-ID bit
// (it would run as us), and where its group could not be, no set-group-ID
// bit and the group no more than others (it is our group, not the one the
// bits were meant for).
mode_t kept_mode(int fd, const struct stat& original) {
    mode_t mode = original.st_mode & 07777;
    struct stat now {};
    if (fstat(fd, &now) != 0) return mode & 0700;
    if (now.st_uid != original.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != original.st_gid)
        mode = (mode & ~static_cast<mode_t>(S_ISGID | 0070)) | ((mode & 0007) << 3);
    return mode;
}

// Whether the new file fd has the original's group, or the original has no
// ACL: its group entry and mask are meant for that group, and given to
// another they would grant that group the same rights (or, narrowed, take a
// named user's away).
bool group_of_acl_kept(int fd, const found_file& file) {
    struct stat now {};
    if (fstat(fd, &now) == 0 && now.st_gid == file.st.st_gid) return true;
    return fgetxattr(file.in.fd, "system.posix_acl_access", nullptr, 0) < 0;
}

// Whether the name that find() could not open is there, and not a regular
// file or a symbolic link.
bool is_special(const found_file& file) {
    struct stat st {};
    return file.dir.fd >= 0 && fstatat(file.dir.fd, file.base, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISLNK(st.st_mode);
}

// Edit one file in place; false (with a message) when it is left as it was,
// or when it was edited but its directory could not be flushed to disk.
bool edit_in_place(const char* name, conversion& run, found_file& file) {
    if (!find(name, file)) {
        if (file.stream)
            report(name, "names standard input or another of the tool's streams, which cannot be edited in place");
        else if (file.unsafe_link)
            report(name, "not following a symbolic link that neither the user nor the owner of its sticky, "
                         "world-writable directory owns; left as it was");
        else if (file.no_directory)
            report(name, "cannot open its directory", errno);
        else if (errno == ENXIO && is_special(file))  // a socket, which no open reaches
            report(name, "not a regular file");
        else
            report(name, errno);
        return false;
    }
    if (!S_ISREG(file.st.st_mode)) {
        report(name, "not a regular file");
        return false;
    }
    fcntl(file.in.fd, F_SETFL, fcntl(file.in.fd, F_GETFL) & ~O_NONBLOCK);
    descriptor temp(create_temporary(file.dir.fd));
    if (temp.fd < 0) {
        report(name, "cannot create a file in its directory", errno);
        return false;
    }
    // The content first, in the private file, and flushed to disk, the slow
    // part, during which a SIGKILL leaves nothing but a private file of ours.
    // Then the owner and group where allowed (as root; else the group alone
    // where it is one of ours, and another user's file becomes ours, as with
    // any editor's copy), the attributes, and the mode last, as a change of
    // owner clears the set-user-ID and set-group-ID bits; and those to disk
    // too, which costs little.
    int error = 0;
    run.write_to(temp.fd);
    const outcome got = run.convert_stream(file.in.fd);
    if (got.read_error != 0) {
        error = got.read_error;
    } else if (!got.written()) {
        error = got.write_error;
    } else if (fsync(temp.fd) != 0) {
        error = errno;
    } else {
        if (fchown(temp.fd, file.st.st_uid, file.st.st_gid) != 0 &&
            fchown(temp.fd, static_cast<uid_t>(-1), file.st.st_gid) != 0) {
            // Neither allowed: the group and owner are ours.
        }
        if (!group_of_acl_kept(temp.fd, file)) {
            remove_temporary();
            report(name, "cannot give the new file the group that its ACL names; left as it was");
            return false;
        }
        if (!copy_attributes(file.in.fd, temp.fd, name)) {
            remove_temporary();
            return false;
        }
        if (fchmod(temp.fd, kept_mode(temp.fd, file.st)) != 0 || fsync(temp.fd) != 0) error = errno;
    }
    if (close(temp.fd) != 0 && error == 0) error = errno;
    temp.fd = -1;
    if (error == 0 && !unchanged(file)) {
        remove_temporary();
        report(name, "changed or replaced while it was being edited; left as it is now");
        return false;
    }
    if (error == 0) {
        signals_held held;
        if (renameat(file.dir.fd, temporary_name, file.dir.fd, file.base) == 0)
            temporary_directory = -1;
        else
            error = errno;
    }
    if (error != 0) {
        remove_temporary();
        report(name, error);
        return false;
    }
    // The rename itself to disk as well.
    if (fsync(file.dir.fd) != 0) {
        report(name, "edited, but its directory could not be flushed to disk", errno);
        return false;
    }
    return true;
}

}  // namespace

int edit_files(const char* const* files, std::size_t count, conversion& run) {
    catch_fatal_signals();
    int status = 0;
    for (std::size_t k = 0; k < count; ++k) {
        found_file file;
        if (!edit_in_place(files[k], run, file)) status = 1;
    }
    return status;
}

}  // namespace tool
