#include "SsdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int invalidHandle = -1;

sockaddr_in ipv4SocketAddress(const QHostAddress &address, quint16 port)
{
    sockaddr_in socketAddress = {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address.toIPv4Address());
    return socketAddress;
}

void closeHandle(int &fd)
{
    if (fd != invalidHandle)
        ::close(fd);
    fd = invalidHandle;
}
}

SsdpSocket::SsdpSocket()
    : handle(invalidHandle)
    , wakeRead(invalidHandle)
    , wakeWrite(invalidHandle)
    , error(0)
{
}

SsdpSocket::~SsdpSocket()
{
    close();
}

bool SsdpSocket::fail()
{
    error = errno;
    return false;
}

bool SsdpSocket::open()
{
    close();
    int wakeFds[2];
    if (::pipe(wakeFds) != 0)
        return fail();
    wakeRead = wakeFds[0];
    wakeWrite = wakeFds[1];
    ::fcntl(wakeRead, F_SETFD, FD_CLOEXEC);
    ::fcntl(wakeWrite, F_SETFD, FD_CLOEXEC);

    handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (handle == invalidHandle) {
        fail();
        close();
        return false;
    }
    ::fcntl(handle, F_SETFD, FD_CLOEXEC);
    return true;
}

bool SsdpSocket::isOpen() const
{
    return handle != invalidHandle;
}

bool SsdpSocket::setReuseAddress()
{
    const int on = 1;
    return ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 || fail();
}

bool SsdpSocket::bindAny(quint16 port)
{
    const sockaddr_in local = ipv4SocketAddress(QHostAddress::AnyIPv4, port);
    return ::bind(handle, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0 || fail();
}

bool SsdpSocket::joinGroup(const QHostAddress &group, const QHostAddress &interfaceAddress)
{
    return changeMembership(IP_ADD_MEMBERSHIP, group, interfaceAddress);
}

bool SsdpSocket::leaveGroup(const QHostAddress &group, const QHostAddress &interfaceAddress)
{
    return changeMembership(IP_DROP_MEMBERSHIP, group, interfaceAddress);
}

bool SsdpSocket::changeMembership(int option, const QHostAddress &group, const QHostAddress &interfaceAddress)
{
    ip_mreq request = {};
    request.imr_multiaddr.s_addr = htonl(group.toIPv4Address());
    request.imr_interface.s_addr = htonl(interfaceAddress.toIPv4Address());
    return ::setsockopt(handle, IPPROTO_IP, option, &request, sizeof request) == 0 || fail();
}

qint64 SsdpSocket::receive(char *data, qint64 maxSize, QHostAddress *sender, quint16 *senderPort)
{
    for (;;) {
        pollfd watched[2] = {{handle, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail();
            return receiveFailed;
        }
        if (watched[1].revents != 0)
            return woken;

        sockaddr_in from = {};
        socklen_t fromLength = sizeof from;
        const ssize_t size = ::recvfrom(handle, data, size_t(maxSize), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (size < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            fail();
            return receiveFailed;
        }
        *sender = QHostAddress(ntohl(from.sin_addr.s_addr));
        *senderPort = ntohs(from.sin_port);
        return size;
    }
}

qint64 SsdpSocket::sendTo(const QByteArray &data, const QHostAddress &address, quint16 port)
{
    const sockaddr_in target = ipv4SocketAddress(address, port);
    const ssize_t sent = ::sendto(handle, data.constData(), size_t(data.size()), 0,
                                  reinterpret_cast<const sockaddr *>(&target), sizeof target);
    if (sent < 0)
        fail();
    return sent;
}

void SsdpSocket::wake()
{
    // The byte is never read: the channel stays readable, so a receive that
    // starts after the wake-up returns at once as well.
    const char byte = 1;
    if (wakeWrite != invalidHandle) {
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    }
}

void SsdpSocket::close()
{
    closeHandle(handle);
    closeHandle(wakeRead);
    closeHandle(wakeWrite);
}
