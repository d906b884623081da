/* Preloaded into the morvel tool by its tests (LD_PRELOAD) to make writes to
 * files other than the standard streams fail as on a full disk, or stop, and
 * to fail the calls of --in-place that a test cannot make fail otherwise, so
 * that the tests can see what --in-place leaves behind. MORVEL_FAULT:
 *   nospace=N  after N bytes written to such files, each write fails with ENOSPC
 *   stall      the first write to such a file waits until a signal ends the process
 *   stall=N    the same, for the first write after N bytes
 *   wait=PATH  the first write to such a file waits until PATH exists, then goes on
 *   noattr     setting an extended attribute fails with ENOTSUP
 *   dirsync    flushing a directory to disk (fsync) fails with EIO
 *   syncstall=PATH  the first flush of a regular file to disk creates PATH,
 *              then waits until a signal ends the process
 *   attrgone   removing an extended attribute removes it, then fails with
 *              ENODATA, as XFS's own attribute behind an ACL goes with the ACL
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long long written;

static const char *fault_is(const char *name) {
    const char *fault = getenv("MORVEL_FAULT");
    const size_t n = strlen(name);
    if (fault == NULL || strncmp(fault, name, n) != 0) return NULL;
    return fault + n;
}

ssize_t write(int fd, const void *data, size_t n) {
    static ssize_t (*real_write)(int, const void *, size_t);
    static int waited;
    const char *arg;
    if (real_write == NULL) real_write = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    if (fd > 2) {
        if ((arg = fault_is("stall")) != NULL && (*arg == '\0' || (*arg == '=' && written >= atoll(arg + 1)))) {
            for (;;) pause();
        }
        if ((arg = fault_is("wait=")) != NULL && !waited) {
            while (access(arg, F_OK) != 0) usleep(1000);
            waited = 1;
        }
        if ((arg = fault_is("nospace=")) != NULL) {
            const long long room = atoll(arg) - written;
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            if ((long long)n > room) n = (size_t)room;
        }
    }
    const ssize_t put = real_write(fd, data, n);
    if (fd > 2 && put > 0) written += put;
    return put;
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    static int (*real)(int, const char *, const void *, size_t, int);
    if (real == NULL) real = (int (*)(int, const char *, const void *, size_t, int))dlsym(RTLD_NEXT, "fsetxattr");
    if (fault_is("noattr") != NULL) {
        errno = ENOTSUP;
        return -1;
    }
    return real(fd, name, value, size, flags);
}

int fsync(int fd) {
    static int (*real)(int);
    struct stat st;
    if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (fault_is("dirsync") != NULL && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    const char *arg = fault_is("syncstall=");
    if (arg != NULL && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        close(open(arg, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        for (;;) pause();
    }
    return real(fd);
}

int fremovexattr(int fd, const char *name) {
    static int (*real)(int, const char *);
    if (real == NULL) real = (int (*)(int, const char *))dlsym(RTLD_NEXT, "fremovexattr");
    const int removed = real(fd, name);
    if (removed == 0 && fault_is("attrgone") != NULL) {
        errno = ENODATA;
        return -1;
    }
    return removed;
}
