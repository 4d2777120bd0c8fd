#include "BandwidthSender.h"

#include "wire/ServiceProtocol.h"
#include "BandwidthLogs.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
QString peerText(const QTcpSocket *connection)
{
    return connection->peerAddress().toString();
}
}

BandwidthSender::BandwidthSender(const ModuleLog &requestLog)
    : requestLog(requestLog),
      block(ServiceProtocol::bandwidthTesting),
      bytesToSend(0),
      bytesSent(0),
      bytesInFlight(0),
      sending(false),
      suspendedLines(ModuleLogs::bandwidthSender, QStringLiteral("Suspended request from:"))
{
    block.append('\0');
    block.append(blockSize - block.size(), 'a');

    stallTimer.setSingleShot(true);
    stallTimer.setInterval(stallMs);
    connect(&stallTimer, &QTimer::timeout, this, &BandwidthSender::stalled);
}

qint32 BandwidthSender::servedRequestSize(qint32 requested)
{
    return qBound(0, requested, maxRequestSize);
}

void BandwidthSender::start(QTcpSocket *connection, qint32 requested)
{
    const QString ip = peerText(connection);
    // A tested connection can be deleted without its disconnection reaching
    // bandwidthSocketClosed() (the UDP bandwidth server releases one it took
    // over while a block still waits on it); its test ended with it.
    if (sending && testedConnection) {
        suspendedLines.major(QStringLiteral("Suspended request from:") + ip + QStringLiteral(" while testing"));
        emit testEnded(ip, Ending::Busy, 0, 0);
        return;
    }
    sending = true;
    bytesToSend = servedRequestSize(requested);
    bytesSent = 0;
    testedConnection = connection;
    testedPeer = ip;
    testClock.start();
    requestLog.major(QStringLiteral("Receive bandwidth test request from:") + ip
                                 + QStringLiteral(", request size:") + QString::number(requested));

    // Unique: a connection asking again after a finished test keeps one
    // connection per notification, so no write is counted twice.
    const auto type = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(connection, &QTcpSocket::bytesWritten, this, &BandwidthSender::byteSend, type);
    connect(connection, &QAbstractSocket::errorOccurred, this, &BandwidthSender::sendBandwidthSocketError, type);
    connect(connection, &QAbstractSocket::disconnected, this, &BandwidthSender::bandwidthSocketClosed, type);

    bytesInFlight = blockSize;
    if (!writeBlock(connection)) {
        sending = false;
        emit testEnded(ip, Ending::ConnectionLost, 0, 0);
        return;
    }
    stallTimer.start();
    emit startSendingData(ip);
}

bool BandwidthSender::writeBlock(QTcpSocket *connection)
{
    if (connection->write(block) < 0) {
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
bool BandwidthSender::isOtherThanTested(QTcpSocket *connection) const
{
    return sending && connection != testedConnection;
}

// Also called for a connection whose test has already ended (its error and
// its disconnection both come); only a running test reports its end.
void BandwidthSender::endTest(Ending ending)
{
    const bool wasSending = sending;
    sending = false;
    stallTimer.stop();
    emit stopSendingData();
    if (wasSending)
        emit testEnded(testedPeer, ending, bytesSent, testClock.elapsed());
}

// The client took nothing for stallMs: the test ends and its connection
// goes, with whatever still waits in it.
void BandwidthSender::stalled()
{
    QTcpSocket *connection = testedConnection;
    if (!sending || !connection)
        return;
    ModuleLogs::bandwidthSender.major(QStringLiteral("Bandwidth test to ") + peerText(connection)
                                      + QStringLiteral(" ended: nothing read for %1 s").arg(stallMs / 1000));
    disconnect(connection, &QTcpSocket::bytesWritten, this, &BandwidthSender::byteSend);
    disconnect(connection, &QAbstractSocket::errorOccurred, this, &BandwidthSender::sendBandwidthSocketError);
    disconnect(connection, &QAbstractSocket::disconnected, this, &BandwidthSender::bandwidthSocketClosed);
    endTest(Ending::Stalled);
    connection->abort();
}

void BandwidthSender::byteSend(qint64 bytes)
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    if (!sending || isOtherThanTested(connection)) {
        ModuleLogs::bandwidthSender.major(QStringLiteral("Send bandwidth to:") + peerText(connection) + QStringLiteral(" complete"));
        return;
    }

    stallTimer.start();
    bytesInFlight -= qint32(bytes);
    if (bytesInFlight > 0)
        return;

    if (bytesToSend <= 0) {
        // Not sending before the flush: a flush can report written bytes
        // back into this slot at once.
        sending = false;
        stallTimer.stop();
        connection->flush();
        connection->write(ServiceProtocol::encode(ServiceProtocol::testComplete, bytesSent));
        emit stopSendingData();
        emit testEnded(testedPeer, Ending::Completed, bytesSent, testClock.elapsed());
        return;
    }

    bytesInFlight += blockSize;
    if (!writeBlock(connection))
        endTest(Ending::ConnectionLost);
}

void BandwidthSender::sendBandwidthSocketError(QAbstractSocket::SocketError error)
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    ModuleLogs::bandwidthSender.major(QStringLiteral("Send bandwidth error, error NO:") + QString::number(int(error))
                                      + QStringLiteral(", err:") + connection->errorString());
    if (!isOtherThanTested(connection))
        endTest(Ending::ConnectionLost);
}

void BandwidthSender::bandwidthSocketClosed()
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection)
        return;
    ModuleLogs::bandwidthSender.major(QStringLiteral("client socket disconnected from:") + peerText(connection));
    if (!isOtherThanTested(connection))
        endTest(Ending::ConnectionLost);
}
