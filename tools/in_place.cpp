// In-place editing (see in_place.h), on POSIX.
//
#include "in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace tool {
namespace {

// Each file is converted into a temporary file in its own
// directory, named .morvel-XXXXXX, which is flushed to disk and renamed over
// it. A signal that ends the tool removes the temporary first; only one
// exists at a time, and a signal handler can reach nothing but static data,
// so its name is kept here.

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
    // Opened without waiting, so that a FIFO with no writer (or a device
    // that waits) is refused at once; a regular file never waits anyway.
    int in;
    do in = open(target, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (in < 0 && errno == EINTR);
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
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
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

}  // namespace

int edit_files(const char* const* files, std::size_t count, converter& conv, output& out, input_buffer& buffer) {
    catch_fatal_signals();
    int status = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (!edit_in_place(files[k], conv, out, buffer)) status = 1;
    return status;
}

}  // namespace tool
