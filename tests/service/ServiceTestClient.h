#ifndef SERVICETESTCLIENT_H
#define SERVICETESTCLIENT_H

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

// A client of the TCP test service for tests that run the service on the
// same thread: every wait spins the event loop so the service keeps going.
class ServiceTestClient : public QTcpSocket
{
    Q_OBJECT

public:
    explicit ServiceTestClient(QObject *parent = nullptr) : QTcpSocket(parent) {}

    // Connects and waits until the connection is up.
    bool open(quint16 port, const QHostAddress &host = QHostAddress::LocalHost, int timeoutMs = 5000);
    // Connects and reads exactly the greeting.
    bool openGreeted(quint16 port, const QHostAddress &host = QHostAddress::LocalHost);
    // Waits until at least `size` bytes are buffered, or the time is up;
    // returns everything buffered.
    QByteArray readAtLeast(qint64 size, int timeoutMs = 10000);
    // Everything that arrives within `ms` milliseconds.
    QByteArray readFor(int ms);
    // Writes one message and waits until it has left this socket.
    bool send(const QByteArray &message);

    // What the TCP bandwidth exchange sends after the greeting.
    static QByteArray bandwidthBlock();
    static QByteArray completionRecord(qint32 bytesSent);
    static QByteArray bandwidthExchange(int blocks);
};

#endif
