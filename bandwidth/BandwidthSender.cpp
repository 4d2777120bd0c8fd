// The TCP bandwidth sender: the part of TcpServers that serves
// "Request Bandwidth Test". It keeps one block in the connection's write
// buffer at a time and writes the next one when the previous has been
// handed to the network, then closes the exchange with a completion record.

#include "reach/TcpServers.h"

#include "common/ModuleLog.h"
#include "reach/ServiceProtocol.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
QString peerText(const QTcpSocket *connection)
{
    return connection->peerAddress().toString();
}
}

qint32 TcpServers::servedRequestSize(qint32 requested)
{
    return qBound(0, requested, maxRequestSize);
}

void TcpServers::startBandwidthTest(QTcpSocket *connection, qint32 requested)
{
    const QString ip = peerText(connection);
    // A tested connection can be deleted without its disconnection reaching
    // bandwidthSocketClosed() (the UDP bandwidth server releases one it took
    // over while a block still waits on it); its test ended with it.
    if (sending && bandwidthConnection) {
        suspendedLines.major(QStringLiteral("Suspended request from:") + ip + QStringLiteral(" while testing"));
        return;
    }
    sending = true;
    bytesToSend = servedRequestSize(requested);
    bytesSent = 0;
    bandwidthConnection = connection;
    ModuleLogs::tcpServers.major(QStringLiteral("Receive bandwidth test request from:") + ip
                                     + QStringLiteral(", request size:") + QString::number(requested));

    // Unique: a connection asking again after a finished test keeps one
    // connection per notification, so no write is counted twice.
    const auto type = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(connection, &QTcpSocket::bytesWritten, this, &TcpServers::byteSend, type);
    connect(connection, &QAbstractSocket::errorOccurred, this, &TcpServers::sendBandwidthSocketError, type);
    connect(connection, &QAbstractSocket::disconnected, this, &TcpServers::bandwidthSocketClosed, type);

    bytesInFlight = blockSize;
    if (!writeBlock(connection)) {
        sending = false;
        return;
    }
    bandwidthStallTimer.start();
    emit startSendingData(ip);
}

bool TcpServers::writeBlock(QTcpSocket *connection)
{
    if (connection->write(bandwidthBlock) < 0) {
        ModuleLogs::bandwidthSender.major(QStringLiteral("Send data to ") + peerText(connection) + QStringLiteral("failed, e:")
                                              + connection->errorString());
        return false;
    }
    bytesSent += blockSize;
    bytesToSend -= blockSize;
    return true;
}

// A connection whose own test has ended stays connected to the sender's
// slots; its late notifications must not touch another client's test.
bool TcpServers::isOtherThanTested(QTcpSocket *connection) const
{
    return sending && connection != bandwidthConnection;
}

void TcpServers::endBandwidthTest()
{
    sending = false;
    bandwidthStallTimer.stop();
    emit stopSendingData();
}

// The client took nothing for bandwidthStallMs: the test ends and its
// connection goes, with whatever still waits in it.
void TcpServers::bandwidthStalled()
{
    QTcpSocket *connection = bandwidthConnection;
    if (!sending || !connection)
        return;
    ModuleLogs::bandwidthSender.major(QStringLiteral("Bandwidth test to ") + peerText(connection)
                                          + QStringLiteral(" ended: nothing read for %1 s").arg(bandwidthStallMs / 1000));
    disconnect(connection, &QTcpSocket::bytesWritten, this, &TcpServers::byteSend);
    disconnect(connection, &QAbstractSocket::errorOccurred, this, &TcpServers::sendBandwidthSocketError);
    disconnect(connection, &QAbstractSocket::disconnected, this, &TcpServers::bandwidthSocketClosed);
    endBandwidthTest();
    connection->abort();
}

void TcpServers::byteSend(qint64 bytes)
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    if (!sending || isOtherThanTested(connection)) {
        ModuleLogs::bandwidthSender.major(QStringLiteral("Send bandwidth to:") + peerText(connection) + QStringLiteral(" complete"));
        return;
    }

    bandwidthStallTimer.start();
    bytesInFlight -= qint32(bytes);
    if (bytesInFlight > 0)
        return;

    if (bytesToSend <= 0) {
        sending = false;
        bandwidthStallTimer.stop();
        connection->flush();
        connection->write(ServiceProtocol::encode(ServiceProtocol::testComplete, bytesSent));
        emit stopSendingData();
        return;
    }

    bytesInFlight += blockSize;
    if (!writeBlock(connection))
        endBandwidthTest();
}

void TcpServers::sendBandwidthSocketError(QAbstractSocket::SocketError error)
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    ModuleLogs::bandwidthSender.major(QStringLiteral("Send bandwidth error, error NO:") + QString::number(int(error))
                                          + QStringLiteral(", err:") + connection->errorString());
    if (!isOtherThanTested(connection))
        endBandwidthTest();
}

void TcpServers::bandwidthSocketClosed()
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    ModuleLogs::bandwidthSender.major(QStringLiteral("client socket disconnected from:") + peerText(connection));
    if (!isOtherThanTested(connection))
        endBandwidthTest();
}
