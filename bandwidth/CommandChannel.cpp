#include "CommandChannel.h"

#include <QHostAddress>
#include <QTcpSocket>

QTcpSocket *CommandChannel::open(const QHostAddress &peer, quint16 port)
{
    release();
    socket = new QTcpSocket(owner);
    socket->connectToHost(peer, port, QIODevice::ReadWrite);
    return socket;
}

void CommandChannel::adopt(QTcpSocket *connection)
{
    release();
    socket = connection;
    socket->setParent(owner);
}

void CommandChannel::release()
{
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, owner, nullptr);
    socket->close();
    socket->deleteLater();
    socket = nullptr;
}

bool CommandChannel::send(const QByteArray &message)
{
    return socket && socket->write(message) == message.size();
}

void CommandChannel::sendLast(const QByteArray &message)
{
    if (!send(message))
        return;
    socket->flush();
}
