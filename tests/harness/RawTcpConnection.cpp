#include "RawTcpConnection.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawTcpConnection &RawTcpConnection::operator=(RawTcpConnection &&other) noexcept
{
    if (this != &other) {
        close();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

bool RawTcpConnection::connectTo(const QString &address, quint16 port, const QString &from)
{
    close();
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (!from.isEmpty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.toLatin1().constData(), &source.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0) {
            close();
            return false;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close();
        return false;
    }
    return true;
}

bool RawTcpConnection::send(const QByteArray &data)
{
    return fd >= 0 && ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
}

bool RawTcpConnection::closedByPeer() const
{
    if (fd < 0)
        return true;
    pollfd wait{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&wait, 1, 0) <= 0)
        return false;
    if (wait.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

qint64 RawTcpConnection::receiveSome(char *buffer, qint64 size, const QDeadlineTimer &deadline)
{
    pollfd wait{fd, POLLIN, 0};
    if (fd < 0 || ::poll(&wait, 1, int(deadline.remainingTime())) <= 0)
        return 0;
    return qMax<qint64>(::recv(fd, buffer, size_t(size), 0), 0);
}

QByteArray RawTcpConnection::read(int size, int timeoutMs)
{
    QByteArray data(size, Qt::Uninitialized);
    const QDeadlineTimer deadline(timeoutMs);
    int got = 0;
    while (got < size) {
        const qint64 n = receiveSome(data.data() + got, size - got, deadline);
        if (n == 0)
            break;
        got += int(n);
    }
    data.truncate(got);
    return data;
}

qint64 RawTcpConnection::drain(qint64 size, int timeoutMs)
{
    char buffer[65536];
    const QDeadlineTimer deadline(timeoutMs);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = receiveSome(buffer, qMin<qint64>(sizeof buffer, size - got), deadline);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

void RawTcpConnection::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void RawTcpConnection::reset()
{
    if (fd < 0)
        return;
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close();
}
