#ifndef RAWTCPCONNECTION_H
#define RAWTCPCONNECTION_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// A blocking TCP client on a plain socket, for load threads that need no
// event loop: connects, reads with a time limit, and closes gently or with
// a reset, as a client that dies would.
class RawTcpConnection
{
public:
    RawTcpConnection() = default;
    ~RawTcpConnection() { close(); }
    RawTcpConnection(RawTcpConnection &&other) noexcept : fd(other.fd) { other.fd = -1; }
    RawTcpConnection &operator=(RawTcpConnection &&other) noexcept;
    RawTcpConnection(const RawTcpConnection &) = delete;
    RawTcpConnection &operator=(const RawTcpConnection &) = delete;

    // From `from` (one of the host's own addresses) when given.
    bool connectTo(const QString &address, quint16 port, const QString &from = QString());
    bool isOpen() const { return fd >= 0; }
    // True when the other end has closed or reset the connection (anything
    // it sent before is left unread).
    bool closedByPeer() const;
    bool send(const QByteArray &data);
    // Exactly `size` bytes, or what came before the time was up.
    QByteArray read(int size, int timeoutMs);
    // Reads and discards up to `size` bytes; returns how many came.
    qint64 drain(qint64 size, int timeoutMs);
    void close();
    void reset();

private:
    // Waits for data until the deadline and receives at most `size` bytes;
    // 0 at the end of the stream and when the time is up.
    qint64 receiveSome(char *buffer, qint64 size, const QDeadlineTimer &deadline);

    int fd = -1;
};

#endif
