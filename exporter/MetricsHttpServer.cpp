#include "MetricsHttpServer.h"

#include "ExporterLogs.h"
#include "HttpExchange.h"
#include "common/HttpAnswer.h"
#include "common/HttpHead.h"
#include "common/Refusals.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

MetricsHttpServer::MetricsHttpServer()
    : limits(maxConnectionsPerSource, maxConnections)
    , refusedLines(ModuleLogs::metricsEndpoint, QStringLiteral("Refuse metrics request from "))
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &MetricsHttpServer::accept);
    connect(server, &QTcpServer::acceptError, server,
            [this] { QTimer::singleShot(1000, server, &QTcpServer::resumeAccepting); });
}

MetricsHttpServer::~MetricsHttpServer()
{
    server->close();
}

bool MetricsHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return server->listen(address, port);
}

quint16 MetricsHttpServer::port() const
{
    return server->serverPort();
}

QString MetricsHttpServer::errorString() const
{
    return server->errorString();
}

void MetricsHttpServer::accept()
{
    while (QTcpSocket *connection = server->nextPendingConnection()) {
        const QHostAddress peer = connection->peerAddress();
        if (peer.isNull() || !limits.admit(connection, peer.toIPv4Address())) {
            if (!peer.isNull())
                Refusals::count(Refusals::Reason::ConnectionLimit);
            refusedLines.major(QStringLiteral("Refuse metrics request from ") + peer.toString()
                               + QStringLiteral(": too many connections"));
            connection->abort();
            connection->deleteLater();
            continue;
        }
        connect(connection, &QTcpSocket::readyRead, this, [this, connection] { read(connection); });
        connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
        // The whole head, however slowly it comes, within readMs; an
        // exchange under way keeps its connection.
        QTimer::singleShot(readMs, connection, [connection] {
            if (!connection->findChild<HttpExchange *>()) {
                connection->abort();
                connection->deleteLater();
            }
        });
    }
}

void MetricsHttpServer::read(QTcpSocket *connection)
{
    // The head stays in the socket's buffer until it is whole.
    const HttpHead::Read head = HttpHead::peek(connection, maxRequestBytes);
    if (head.state == HttpHead::State::Coming)
        return;
    disconnect(connection, &QTcpSocket::readyRead, this, nullptr);
    connection->skip(connection->bytesAvailable());
    const HttpRequest request = HttpRequest::parse(head.head);
    auto *exchange = new HttpExchange(connection, request);
    if (head.state == HttpHead::State::TooLong)
        exchange->answer(HttpAnswer::plain("431 Request Header Fields Too Large"));
    else if (!request.valid)
        exchange->answer(HttpAnswer::plain("400 Bad Request"));
    else
        emit requested(exchange);
}
