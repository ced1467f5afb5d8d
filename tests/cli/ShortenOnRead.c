/* Loaded into kelmora-desc by the tests (LD_PRELOAD): the first read of a
 * file named "@.KMD" that reaches the offset KELMORA_TEST_SHORTEN_AT cuts the
 * file to that length just before it reads, as another program truncating it
 * at that moment would. Reads by read() and pread() alike, from any thread. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* Every read that reaches the cut waits until it is made. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int done;

static void shortenIfDue(int fd, off_t offset, size_t count)
{
    const char *at = getenv("KELMORA_TEST_SHORTEN_AT");
    if (!at)
        return;
    const off_t cut = (off_t)atoll(at);
    if (offset + (off_t)count <= cut)
        return;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 6)
        return;
    path[n] = '\0';
    if (strcmp(path + n - 6, "/@.KMD") != 0)
        return;
    pthread_mutex_lock(&lock);
    if (!done && truncate(path, cut) != 0)
        abort();
    done = 1;
    pthread_mutex_unlock(&lock);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    shortenIfDue(fd, offset, count);
    return real(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    return pread(fd, buf, count, offset);
}

ssize_t read(int fd, void *buf, size_t count)
{
    static ssize_t (*real)(int, void *, size_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset >= 0)
        shortenIfDue(fd, offset, count);
    return real(fd, buf, count);
}
