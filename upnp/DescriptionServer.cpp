#include "DescriptionServer.h"

#include "common/HttpAnswer.h"
#include "common/HttpHead.h"
#include "common/Refusals.h"
#include "upnp/SsdpDevice.h"
#include "UpnpLogs.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

DescriptionServer::DescriptionServer(const QByteArray &document)
    : document(document)
    , limits(maxConnectionsPerSource, maxConnections)
    , refusedLines(ModuleLogs::ssdpListenerThread, QStringLiteral("Refuse description request from "))
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &DescriptionServer::accept);
    connect(server, &QTcpServer::acceptError, server,
            [this] { QTimer::singleShot(1000, server, &QTcpServer::resumeAccepting); });
}

DescriptionServer::~DescriptionServer()
{
    server->close();
}

bool DescriptionServer::listen(quint16 port)
{
    subnets.open();
    return server->listen(QHostAddress::AnyIPv4, port);
}

quint16 DescriptionServer::port() const
{
    return server->serverPort();
}

QByteArray DescriptionServer::answer(const QByteArray &requestHead, const QByteArray &document)
{
    const QList<QByteArray> requestLine = requestHead.left(requestHead.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return HttpAnswer::plain("400 Bad Request");
    if (requestLine.at(0) != "GET")
        return HttpAnswer::plain("405 Method Not Allowed", "Allow: GET\r\n");
    if (requestLine.at(1) != SsdpDevice::descriptionPath)
        return HttpAnswer::plain("404 Not Found");
    return HttpAnswer::of("200 OK", "text/xml; charset=\"utf-8\"", document);
}

void DescriptionServer::accept()
{
    while (QTcpSocket *connection = server->nextPendingConnection()) {
        const QHostAddress peer = connection->peerAddress();
        const bool onSubnet = !peer.isNull() && subnets.contains(peer);
        if (!onSubnet || !admit(connection, peer.toIPv4Address())) {
            if (!peer.isNull())
                Refusals::count(onSubnet ? Refusals::Reason::ConnectionLimit : Refusals::Reason::OffSubnet);
            refusedLines.major(QStringLiteral("Refuse description request from ") + peer.toString());
            close(connection);
            continue;
        }
        connect(connection, &QTcpSocket::readyRead, this, [this, connection] { read(connection); });
        connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
        // The whole request, however slowly it comes, within readMs.
        QTimer::singleShot(readMs, connection, [connection] { close(connection); });
    }
}

// A full server makes room: an idle connection of a source that holds more
// than the newcomer's gives way.
bool DescriptionServer::admit(QTcpSocket *connection, quint32 source)
{
    if (limits.admit(connection, source))
        return true;
    QObject *idle = limits.giveWayTo(source);
    if (!idle)
        return false;
    close(static_cast<QTcpSocket *>(idle));
    return limits.admit(connection, source);
}

void DescriptionServer::close(QTcpSocket *connection)
{
    connection->abort();
    connection->deleteLater();
}

void DescriptionServer::read(QTcpSocket *connection)
{
    // The request stays in the socket's buffer until its head is whole.
    const HttpHead::Read head = HttpHead::peek(connection, maxRequestBytes);
    if (head.state == HttpHead::State::Coming)
        return;
    const QByteArray reply = head.state == HttpHead::State::Whole
        ? answer(head.head, document)
        : HttpAnswer::plain("431 Request Header Fields Too Large");
    // One answer a connection; whatever follows is not read.
    limits.markBusy(connection);
    disconnect(connection, &QTcpSocket::readyRead, this, nullptr);
    connection->skip(connection->bytesAvailable());
    connection->write(reply);
    connection->disconnectFromHost();
}
