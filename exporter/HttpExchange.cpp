#include "HttpExchange.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

HttpExchange::HttpExchange(QTcpSocket *connection, const HttpRequest &request)
    : QObject(connection)
    , connection(connection)
    , asked(request)
{
    // Whatever follows the head is not read, but it is taken off the
    // socket, so that a close from the client is seen while the answer is
    // still being made.
    connect(connection, &QTcpSocket::readyRead, this, [connection] { connection->skip(connection->bytesAvailable()); });
    connect(connection, &QAbstractSocket::disconnected, this, &HttpExchange::connectionClosed);
}

QString HttpExchange::client() const
{
    return connection ? connection->peerAddress().toString() : QString();
}

void HttpExchange::answer(const QByteArray &whole)
{
    if (done || !connection || connection->state() != QAbstractSocket::ConnectedState)
        return;
    done = true;
    connection->write(whole);
    connection->disconnectFromHost();
    QPointer<QTcpSocket> socket = connection;
    QTimer::singleShot(answerReadMs, socket, [socket] {
        if (socket)
            socket->abort();
    });
}

void HttpExchange::connectionClosed()
{
    if (!done)
        emit abandoned();
}
