// Preloaded into a program under test (LD_PRELOAD): appends a line for every
// socket() the program opens to the file named by DORSEL_SOCKET_TRACE, then
// opens the socket as asked. Unlike a ptrace-based tracer it works where
// ptrace is refused, as in containers without CAP_SYS_PTRACE. Sockets that
// glibc opens internally do not pass through here; Qt's and libnl's do.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void record(const char *line, int length)
{
    const char *path = std::getenv("DORSEL_SOCKET_TRACE");
    if (!path || length <= 0)
        return;
    const int trace = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (trace < 0)
        return;
    if (write(trace, line, static_cast<size_t>(length)) < 0) {
        // A lost line shows in the test as a trace without it.
    }
    close(trace);
}

// The first line tells the test that the recorder was loaded at all.
__attribute__((constructor)) void recordLoaded()
{
    record("loaded\n", 7);
}

} // namespace

extern "C" int socket(int domain, int type, int protocol)
{
    char line[64];
    record(line, std::snprintf(line, sizeof line, "socket(%d, %d, %d)\n", domain, type, protocol));
    using Socket = int (*)(int, int, int);
    static const auto real = reinterpret_cast<Socket>(dlsym(RTLD_NEXT, "socket"));
    return real(domain, type, protocol);
}
