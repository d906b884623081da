/* Preloaded into the morvel tool by its tests (LD_PRELOAD) to make writes to
 * files other than the standard streams fail as on a full disk, or stop for
 * good, so that the tests can see what --in-place leaves behind. MORVEL_FAULT:
 *   nospace=N  after N bytes written to such files, each write fails with ENOSPC
 *   stall      the first write to such a file waits until a signal ends the process
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long long written;

ssize_t write(int fd, const void *data, size_t n) {
    static ssize_t (*real_write)(int, const void *, size_t);
    const char *fault = getenv("MORVEL_FAULT");
    if (real_write == NULL) real_write = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    if (fd > 2 && fault != NULL) {
        if (strcmp(fault, "stall") == 0) {
            for (;;) pause();
        }
        if (strncmp(fault, "nospace=", 8) == 0) {
            const long long room = atoll(fault + 8) - written;
            if (room <= 0) {
                errno = ENOSPC;
                return -1;
            }
            if ((long long)n > room) n = (size_t)room;
            written += (long long)n;
        }
    }
    return real_write(fd, data, n);
}
