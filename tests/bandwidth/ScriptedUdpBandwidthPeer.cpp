#include "ScriptedUdpBandwidthPeer.h"

#include "wire/ServiceProtocol.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {
const int argumentSize = 4;
const int datagramSize = 1500;
// Junk is written in blocks of this size while less than the limit waits.
const int junkBlock = 65536;
const int junkQueueLimit = 4 * junkBlock;
}

bool ScriptedUdpBandwidthPeer::listen(quint16 port)
{
    if (greetingPieces.isEmpty())
        greetingPieces = {ServiceProtocol::greeting};
    greetTimer.setInterval(pieceIntervalMs);
    connect(&greetTimer, &QTimer::timeout, this, &ScriptedUdpBandwidthPeer::greetSome);
    sendTimer.setInterval(2);
    connect(&sendTimer, &QTimer::timeout, this, &ScriptedUdpBandwidthPeer::sendSome);
    connect(&server, &QTcpServer::newConnection, this, &ScriptedUdpBandwidthPeer::accept);
    // Bound now, so its datagrams leave from this host.
    return server.listen(QHostAddress::AnyIPv4, port) && udp.bind(QHostAddress::AnyIPv4, 0);
}

QByteArray ScriptedUdpBandwidthPeer::dataDatagram(qint32 sequence, int size)
{
    QByteArray datagram(size, 'a');
    datagram[0] = '\0';
    qToBigEndian(sequence, datagram.data() + 1);
    return datagram;
}

void ScriptedUdpBandwidthPeer::accept()
{
    connection = server.nextPendingConnection();
    connect(connection, &QTcpSocket::readyRead, this, &ScriptedUdpBandwidthPeer::readCommands);
    connect(connection, &QTcpSocket::bytesWritten, this, &ScriptedUdpBandwidthPeer::writeJunk);
    greetTimer.start();
    greetSome();
}

void ScriptedUdpBandwidthPeer::greetSome()
{
    connection->write(greetingPieces.at(nextPiece++));
    connection->flush();
    if (nextPiece == greetingPieces.size()) {
        greetTimer.stop();
        writeJunk();
    }
}

void ScriptedUdpBandwidthPeer::writeJunk()
{
    if (!junkAfterGreeting || nextPiece < greetingPieces.size() || connection->state() != QAbstractSocket::ConnectedState)
        return;
    while (connection->bytesToWrite() < junkQueueLimit)
        junkWritten += connection->write(QByteArray(junkBlock, 'j'));
}

void ScriptedUdpBandwidthPeer::readCommands()
{
    pending += connection->readAll();
    for (;;) {
        const int zero = pending.indexOf('\0');
        if (zero < 0)
            break;
        const QByteArray word = pending.left(zero);
        const bool withArgument = word != ServiceProtocol::stopUdpBandwidthTest;
        const int length = zero + 1 + (withArgument ? argumentSize : 0);
        if (pending.size() < length)
            break;
        const qint32 argument = withArgument ? qFromBigEndian<qint32>(pending.constData() + zero + 1) : 0;
        pending.remove(0, length);

        if (word == ServiceProtocol::startUdpBandwidthTest) {
            ++startRequests;
            requestedPort = argument;
            sinceStart.start();
            QTimer::singleShot(sendDelayMs, &sendTimer, qOverload<>(&QTimer::start));
        } else if (word == ServiceProtocol::currentUdpBandwidth) {
            reports.append(argument);
        } else if (word == ServiceProtocol::stopUdpBandwidthTest) {
            stopReceived = true;
        }
    }
    if (closeWhenReported >= 0) {
        qint64 reported = 0;
        for (qint32 report : std::as_const(reports))
            reported += report;
        if (requestedPort > 0 && !sendTimer.isActive() && !reports.isEmpty() && reported == closeWhenReported)
            connection->close();
    }
}

// A few at a time, so that neither side's socket buffer overflows.
void ScriptedUdpBandwidthPeer::sendSome()
{
    const int perTick = 8;
    for (int i = 0; i < perTick; ++i) {
        QByteArray datagram;
        if (next < datagrams.size())
            datagram = datagrams.at(next++);
        else if (sinceStart.elapsed() < streamMs)
            datagram = dataDatagram(qint32(datagrams.size()) + nextStreamed++, datagramSize);
        else
            break;
        if (udp.writeDatagram(datagram, connection->peerAddress(), quint16(requestedPort)) == datagram.size())
            sent += datagram.size();
    }
    if (next == datagrams.size() && sinceStart.elapsed() >= streamMs)
        sendTimer.stop();
}
