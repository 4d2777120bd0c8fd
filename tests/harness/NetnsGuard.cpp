// Linked into every test that opens sockets: such a test must never run in
// the machine's own network namespace, so it stops before main() unless
// netns-run started it.
#include "harness/NetLab.h"

#include <cstdio>
#include <cstdlib>

namespace {
struct NetnsGuard {
    NetnsGuard()
    {
        if (!NetLab::inPrivateNamespace()) {
            std::fprintf(stderr, "This test opens sockets and runs only inside a private network namespace: "
                                 "start it through tests/harness/netns-run (or ctest).\n");
            std::_Exit(1);
        }
    }
};
const NetnsGuard guard;
}
