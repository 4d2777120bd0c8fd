#include "UdpUploadServer.h"

#include "wire/ServiceProtocol.h"
#include "BandwidthLogs.h"

#include <QHostAddress>
#include <QTcpSocket>

UdpUploadServer::UdpUploadServer()
    : UdpServingEnd(ModuleLogs::udpUploadServer, QStringLiteral("upload"),
                    QStringLiteral("UDP upload test time limit reached")),
      receiving(ModuleLogs::udpUploadServer, channel, {silenceMs, silenceMs}, UdpReceivingSide::Reports::JitterAndBytes)
{
    tickTimer.setInterval(BandwidthFigures::tickMs);
    connect(&tickTimer, &QTimer::timeout, &receiving, &UdpReceivingSide::tick);
    connect(&receiving, &UdpReceivingSide::dataMissing, this, [this] {
        log.major(QStringLiteral("No UDP upload data, stop UDP upload test"));
        endTest(Ending::PeerSilent);
    });
}

bool UdpUploadServer::startTest(QTcpSocket *connection)
{
    if (!admits(connection) || !hasDescriptor())
        return false;
    const QHostAddress peer = connection->peerAddress();
    if (!receiving.start(peer)) {
        receiving.stop();
        return false;
    }
    takeOver(connection);
    commands.clear();
    tickTimer.start();
    const quint16 port = receiving.port();
    channel.send(ServiceProtocol::encode(ServiceProtocol::udpUploadPort, port));
    log.major(QStringLiteral("Start UDP upload test with ") + peer.toString() + QStringLiteral(" UDP port:")
              + QString::number(port));
    return true;
}

void UdpUploadServer::readCommands(QTcpSocket *connection)
{
    commands += connection->read(maxCommandBytes - commands.size());
    ServiceProtocol::Request command;
    while (ServiceProtocol::takeMessage(&commands, &command)) {
        if (command.word == ServiceProtocol::stopUdpBandwidthTest) {
            log.major(QStringLiteral("Receive stop UDP upload test"));
            endTest(Ending::StoppedByPeer);
            return;
        }
    }
    // A full buffer without a whole message never becomes one.
    if (commands.size() >= maxCommandBytes)
        commands.clear();
    connection->skip(connection->bytesAvailable());
}

void UdpUploadServer::stopSide()
{
    tickTimer.stop();
    receiving.stop();
}
