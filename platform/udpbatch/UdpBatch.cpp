#include "UdpBatch.h"

#if !defined(__linux__)
#error "UdpBatch needs Linux's sendmmsg and recvmmsg"
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {
sockaddr_in ipv4Address(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    return to;
}

// One datagram's header: its bytes and the address it goes to or came from.
mmsghdr message(iovec *part, sockaddr_in *address)
{
    mmsghdr m{};
    m.msg_hdr.msg_name = address;
    m.msg_hdr.msg_namelen = sizeof *address;
    m.msg_hdr.msg_iov = part;
    m.msg_hdr.msg_iovlen = 1;
    return m;
}

bool waitReadable(int descriptor, int waitMs)
{
    pollfd readable{descriptor, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&readable, 1, waitMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}
}

int sendUdpBatch(int descriptor, const char *data, int slotSize, int size, int count, std::uint32_t address,
                 std::uint16_t port)
{
    count = std::clamp(count, 0, udpBatchCapacity);
    sockaddr_in to = ipv4Address(address, port);
    iovec parts[udpBatchCapacity];
    mmsghdr messages[udpBatchCapacity];
    for (int i = 0; i < count; ++i) {
        parts[i] = {const_cast<char *>(data) + std::size_t(i) * slotSize, std::size_t(size)};
        messages[i] = message(&parts[i], &to);
    }
    // A call that sends part of the batch reports no error; the next call,
    // starting at the first one not sent, either sends on or tells why not.
    int sent = 0;
    while (sent < count) {
        const int taken = ::sendmmsg(descriptor, messages + sent, unsigned(count - sent), 0);
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0)
            break;
        sent += taken;
    }
    return sent;
}

namespace {
// The arrival time a message's control data holds, -1 when none.
std::int64_t arrivalOf(msghdr *header)
{
    for (cmsghdr *c = CMSG_FIRSTHDR(header); c; c = CMSG_NXTHDR(header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec at;
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            return std::int64_t(at.tv_sec) * 1000000000 + at.tv_nsec;
        }
    }
    return -1;
}
}

int receiveUdpBatch(int descriptor, char *data, int slotSize, int count, UdpBatchDatagram *datagrams, int waitMs)
{
    count = std::clamp(count, 0, udpBatchCapacity);
    sockaddr_in from[udpBatchCapacity];
    iovec parts[udpBatchCapacity];
    mmsghdr messages[udpBatchCapacity];
    // Room for an arrival time beside each datagram.
    using Control = char[CMSG_SPACE(sizeof(timespec))];
    alignas(cmsghdr) Control controls[udpBatchCapacity];
    for (int i = 0; i < count; ++i) {
        parts[i] = {data + std::size_t(i) * slotSize, std::size_t(slotSize)};
        messages[i] = message(&parts[i], &from[i]);
        messages[i].msg_hdr.msg_control = controls[i];
        messages[i].msg_hdr.msg_controllen = sizeof controls[i];
    }
    // The wait is poll's, never the call's own: its time-out is looked at
    // only after a datagram arrives. Waiting first costs one call a batch
    // on a busy socket and saves one a datagram on a slow one, where each
    // datagram finds the socket drained.
    if (!waitReadable(descriptor, waitMs))
        return 0;
    const int taken = ::recvmmsg(descriptor, messages, unsigned(count), MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    for (int i = 0; i < taken; ++i) {
        // With MSG_TRUNC the length is the datagram's own, not what the slot held.
        datagrams[i].size = int(messages[i].msg_len);
        const bool ipv4 = messages[i].msg_hdr.msg_namelen >= sizeof(sockaddr_in) && from[i].sin_family == AF_INET;
        datagrams[i].address = ipv4 ? ntohl(from[i].sin_addr.s_addr) : 0;
        datagrams[i].port = ipv4 ? ntohs(from[i].sin_port) : 0;
        datagrams[i].arrivalNs = arrivalOf(&messages[i].msg_hdr);
    }
    return taken;
}

bool stampUdpArrivals(int descriptor)
{
    const int on = 1;
    return ::setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

int setUdpBufferSize(int descriptor, UdpBuffer buffer, int bytes)
{
    const int option = buffer == UdpBuffer::Send ? SO_SNDBUF : SO_RCVBUF;
    int granted = 0;
    socklen_t size = sizeof granted;
    if (::setsockopt(descriptor, SOL_SOCKET, option, &bytes, sizeof bytes) != 0
        || ::getsockopt(descriptor, SOL_SOCKET, option, &granted, &size) != 0)
        return -1;
    return granted;
}
