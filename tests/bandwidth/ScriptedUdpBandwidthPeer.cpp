#include "ScriptedUdpBandwidthPeer.h"

#include "wire/ServiceProtocol.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {
const int argumentSize = 4;
}

bool ScriptedUdpBandwidthPeer::listen(quint16 port)
{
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
    connection->write(ServiceProtocol::greeting);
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
            requestedPort = argument;
            sendTimer.start();
        } else if (word == ServiceProtocol::currentUdpBandwidth) {
            reports.append(argument);
        } else if (word == ServiceProtocol::stopUdpBandwidthTest) {
            stopReceived = true;
        }
    }
    if (closeWhenAllReported) {
        qint64 reported = 0;
        for (qint32 report : std::as_const(reports))
            reported += report;
        if (requestedPort > 0 && !sendTimer.isActive() && reported == sent)
            connection->close();
    }
}

// A few at a time, so that neither side's socket buffer overflows.
void ScriptedUdpBandwidthPeer::sendSome()
{
    const int perTick = 8;
    for (int i = 0; i < perTick && next < datagrams.size(); ++i, ++next) {
        const QByteArray &datagram = datagrams.at(next);
        if (udp.writeDatagram(datagram, connection->peerAddress(), quint16(requestedPort)) == datagram.size())
            sent += datagram.size();
    }
    if (next == datagrams.size())
        sendTimer.stop();
}
