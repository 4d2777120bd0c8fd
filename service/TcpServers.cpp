#include "TcpServers.h"

#include "common/Refusals.h"
#include "ServiceLogs.h"
#include "common/PeerText.h"
#include "wire/ServiceProtocol.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const char idleTimerName[] = "idleClose";
}

TcpServers::TcpServers()
    : connectionLimits(maxConnectionsPerSource, maxConnections),
      refusedLines(ModuleLogs::tcpServers, QStringLiteral("Refuse connection from ")),
      greetingLines(ModuleLogs::tcpServers, QStringLiteral("Receive request and response to ")),
      unknownCommandLines(ModuleLogs::tcpServers, QStringLiteral("Receive un-handle command:")),
      handOverRefusedLines(ModuleLogs::tcpServers, QStringLiteral("Start UDP bandwidth test with "))
{
    for (int i = 0; i < ServiceProtocol::ports.size(); ++i) {
        auto *server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, &TcpServers::receiveConnection);
        // A failed accept (no descriptor left) pauses the server for good;
        // it tries again a little later, when connections may have gone.
        connect(server, &QTcpServer::acceptError, server,
                [server] { QTimer::singleShot(acceptRetryMs, server, &QTcpServer::resumeAccepting); });
        servers.append(server);
    }
    connect(&bandwidthSender, &BandwidthSender::startSendingData, this, &TcpServers::startSendingData);
    connect(&bandwidthSender, &BandwidthSender::stopSendingData, this, &TcpServers::stopSendingData);
    connect(&udpBandwidthServer, &UdpBandwidthServer::eStopTest, this, &TcpServers::stopSendingData);
    connect(&bandwidthSender, &BandwidthSender::testEnded, this, &TcpServers::tcpBandwidthTestEnded);
    connect(&udpBandwidthServer, &UdpBandwidthServer::testEnded, this, &TcpServers::udpBandwidthTestEnded);
    connect(&udpUploadServer, &UdpUploadServer::testEnded, this, &TcpServers::udpUploadTestEnded);
    connect(&udpUploadServer, &UdpUploadServer::testEnded, this, [this](const QString &, UdpBandwidthServer::Ending ending) {
        if (ending != UdpBandwidthServer::Ending::Busy)
            emit stopSendingData();
    });
}

TcpServers::~TcpServers()
{
    stopListen();
}

QList<int> TcpServers::startListen()
{
    QList<int> failed;
    for (int i = 0; i < servers.size(); ++i) {
        const int port = ServiceProtocol::ports.at(i);
        if (!servers.at(i)->listen(QHostAddress::AnyIPv4, quint16(port))) {
            failed.append(port);
            ModuleLogs::tcpServers.critical(QStringLiteral("Can not listen port:") + QString::number(port));
        }
    }
    return failed;
}

void TcpServers::stopListen()
{
    for (QTcpServer *server : std::as_const(servers))
        server->close();
}

void TcpServers::receiveConnection()
{
    auto *server = qobject_cast<QTcpServer *>(sender());
    if (!server)
        return;
    QTcpSocket *connection = server->nextPendingConnection();
    if (!connection)
        return;

    // A client that reset before its connection was taken has no address
    // left to read, and no one to greet.
    const QHostAddress peer = connection->peerAddress();
    if (peer.isNull()) {
        greetingLines.major(QStringLiteral("Receive request from a client that has already gone"));
        connection->deleteLater();
        return;
    }

    const QString ip = peer.toString();
    if (!connectionLimits.admit(connection, peer.toIPv4Address())) {
        Refusals::count(Refusals::Reason::ConnectionLimit);
        refusedLines.major(QStringLiteral("Refuse connection from ") + ip + QStringLiteral(": too many connections"));
        connection->abort();
        connection->deleteLater();
        return;
    }

    connect(connection, &QTcpSocket::readyRead, this, &TcpServers::receiveClientReqst, Qt::DirectConnection);
    // Without this every probe would keep a socket and a descriptor for the
    // life of the process.
    connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);

    armIdleClose(connection);
    if (connection->write(ServiceProtocol::greeting) < 0) {
        greetingLines.major(QStringLiteral("response to ") + ip + QStringLiteral(" failed, e:") + connection->errorString());
    } else {
        greetingLines.major(QStringLiteral("Receive request and response to ") + ip);
        emit greeted(ip, server->serverPort());
    }
}

void TcpServers::receiveClientReqst()
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;

    ServiceProtocol::Request request;
    RequestKind kind = requestKind(connection->readAll(), &request);
    // What this instance does not offer, it answers as an older one does.
    if ((kind == RequestKind::PeerFacts && !factsSource) || (kind == RequestKind::UdpUploadTest && !uploadOffered))
        kind = RequestKind::Unknown;
    switch (kind) {
    case RequestKind::TcpBandwidthTest:
        // The tests watch their connections themselves.
        stopIdleClose(connection);
        bandwidthSender.start(connection, request.argument);
        break;
    case RequestKind::UdpBandwidthTest:
        stopIdleClose(connection);
        handOverToUdpBandwidthServer(connection, request.argument);
        break;
    case RequestKind::UdpUploadTest:
        stopIdleClose(connection);
        handOverToUdpUploadServer(connection);
        break;
    case RequestKind::PeerFacts:
        armIdleClose(connection);
        tellFacts(connection);
        break;
    case RequestKind::Unknown:
        armIdleClose(connection);
        // A word is bytes, each shown as the character it is in Latin-1.
        unknownCommandLines.major(QStringLiteral("Receive un-handle command:")
                                  + PeerText::clean(QString::fromLatin1(request.word)));
        break;
    case RequestKind::NoRequest:
        armIdleClose(connection);
        break;
    }
}

// (Re)starts the connection's idle time; the timer goes with it.
void TcpServers::armIdleClose(QTcpSocket *connection)
{
    auto *timer = connection->findChild<QTimer *>(QLatin1String(idleTimerName), Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(connection);
        timer->setObjectName(QLatin1String(idleTimerName));
        timer->setSingleShot(true);
        timer->setInterval(idleMs);
        connect(timer, &QTimer::timeout, connection, [connection] {
            connection->abort();
            connection->deleteLater();
        });
    }
    timer->start();
}

void TcpServers::stopIdleClose(QTcpSocket *connection)
{
    if (auto *timer = connection->findChild<QTimer *>(QLatin1String(idleTimerName), Qt::FindDirectChildrenOnly))
        timer->stop();
}

TcpServers::RequestKind TcpServers::requestKind(const QByteArray &read, ServiceProtocol::Request *request)
{
    if (!ServiceProtocol::decode(read, request))
        return RequestKind::NoRequest;
    if (request->word == ServiceProtocol::requestBandwidthTest)
        return RequestKind::TcpBandwidthTest;
    if (request->word == ServiceProtocol::startUdpBandwidthTest)
        return RequestKind::UdpBandwidthTest;
    if (request->word == ServiceProtocol::requestPeerFacts)
        return RequestKind::PeerFacts;
    if (request->word == ServiceProtocol::startUdpUploadTest)
        return RequestKind::UdpUploadTest;
    return RequestKind::Unknown;
}

void TcpServers::tellFacts(QTcpSocket *connection)
{
    const QHostAddress asker = connection->peerAddress();
    connection->write(ServiceProtocol::encodeAnswer(ServiceProtocol::requestPeerFacts, factsSource(asker)));
    emit factsTold(asker.toString());
}

void TcpServers::handOverToUdpBandwidthServer(QTcpSocket *connection, int udpPort)
{
    // Whatever follows on this connection is no longer the service's to read.
    disconnect(connection, &QTcpSocket::readyRead, this, &TcpServers::receiveClientReqst);

    const QString ip = connection->peerAddress().toString();
    if (!udpBandwidthServer.startTest(connection, udpPort)) {
        handOverRefusedLines.major(QStringLiteral("Start UDP bandwidth test with ") + ip + QStringLiteral(" failed, last test not finished!"));
        drainRefused(connection);
        return;
    }
    // The UDP bandwidth server owns and releases it from now on.
    disconnect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
    emit startSendingData(ip);
}

void TcpServers::handOverToUdpUploadServer(QTcpSocket *connection)
{
    disconnect(connection, &QTcpSocket::readyRead, this, &TcpServers::receiveClientReqst);
    const QString ip = connection->peerAddress().toString();
    if (!udpUploadServer.startTest(connection)) {
        handOverRefusedLines.major(QStringLiteral("Start UDP upload test with ") + ip + QStringLiteral(" failed"));
        drainRefused(connection);
        return;
    }
    disconnect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
    emit startSendingData(ip);
}

void TcpServers::drainRefused(QTcpSocket *connection)
{
    // Never parsed again, but drained: unread data would pile up in the
    // socket's buffer for as long as the peer goes on sending.
    connect(connection, &QTcpSocket::readyRead, connection,
            [connection] { connection->skip(connection->bytesAvailable()); });
    armIdleClose(connection);
}

