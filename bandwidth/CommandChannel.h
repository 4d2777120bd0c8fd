#ifndef COMMANDCHANNEL_H
#define COMMANDCHANNEL_H

#include <QByteArray>

class QHostAddress;
class QObject;
class QTcpSocket;

// The command connection of one UDP bandwidth test, held by either end:
// the checking end opens it to the peer's test service, the serving end
// takes it over from its own. Either end releases it once, at the test's
// end: nothing of it reaches the owner after that.
class CommandChannel
{
public:
    // The connection becomes a child of `owner`.
    explicit CommandChannel(QObject *owner) : owner(owner) {}
    CommandChannel(const CommandChannel &) = delete;
    CommandChannel &operator=(const CommandChannel &) = delete;

    // Connects to a peer's test service; the connection's signals are the
    // caller's to connect.
    QTcpSocket *open(const QHostAddress &peer, quint16 port);
    // Takes over a connection accepted elsewhere.
    void adopt(QTcpSocket *connection);
    // Disconnects the connection from the owner, closes it and deletes it
    // once control returns to the event loop.
    void release();

    QTcpSocket *connection() const { return socket; }
    // Writes one message; false when there is no connection or the write
    // failed.
    bool send(const QByteArray &message);
    // Sends the message at once, as the last one.
    void sendLast(const QByteArray &message);

private:
    QObject *const owner;
    QTcpSocket *socket = nullptr;
};

#endif
