// Preloaded into the download bench's nginx: every connection it accepts is paced by the kernel to
// ORVEL_PACE_BYTES_PER_S for its whole life, however many requests it carries. This is a host that
// caps each TCP connection, unlike nginx's own limit_rate, whose budget starts again with every
// request on a kept-alive connection.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>

static unsigned pace_rate;

__attribute__((constructor)) static void read_rate(void) {
    // Read while loading: nginx clears its environment before the workers start.
    const char* value = getenv("ORVEL_PACE_BYTES_PER_S");
    pace_rate = value ? (unsigned)strtoul(value, NULL, 10) : 0;
}

static int paced(int fd) {
    if (fd >= 0 && pace_rate > 0)
        (void)setsockopt(fd, SOL_SOCKET, SO_MAX_PACING_RATE, &pace_rate, sizeof pace_rate);
    return fd;
}

int accept4(int fd, struct sockaddr* address, socklen_t* length, int flags) {
    static int (*real)(int, struct sockaddr*, socklen_t*, int);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "accept4");
    return paced(real(fd, address, length, flags));
}

int accept(int fd, struct sockaddr* address, socklen_t* length) {
    static int (*real)(int, struct sockaddr*, socklen_t*);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "accept");
    return paced(real(fd, address, length));
}
