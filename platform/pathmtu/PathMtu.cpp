#include "PathMtu.h"

#if defined(__linux__)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int pathMtuToIpv4(std::uint32_t address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // Connecting a UDP socket sends nothing; it only picks the route, whose
    // MTU the socket then reports.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(9);
    peer.sin_addr.s_addr = htonl(address);
    int mtu = 0;
    socklen_t size = sizeof mtu;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0
        || ::getsockopt(fd, IPPROTO_IP, IP_MTU, &mtu, &size) != 0)
        mtu = 0;
    ::close(fd);
    return mtu;
}
#else
int pathMtuToIpv4(std::uint32_t)
{
    return 0;
}
#endif
