#include "UdpBandwidthServer.h"
#include "BandwidthLogs.h"

#include "common/PeerText.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
const QString unknownCommandText = QStringLiteral("Receive unknown command:");
const QString parseErrorText = QStringLiteral("Parse command error!");
}

UdpBandwidthServer::UdpBandwidthServer()
    : UdpServingEnd(ModuleLogs::udpBandwidthServer, QStringLiteral("bandwidth"),
                    QStringLiteral("UDP bandwidth test time limit reached, stop send UDP data!")),
      sending(ModuleLogs::udpBandwidthServer, commandTimeoutMs),
      unknownCommandLines(ModuleLogs::udpBandwidthServer, unknownCommandText),
      parseErrorLines(ModuleLogs::udpBandwidthServer, parseErrorText)
{
    connect(&sending, &UdpSendingSide::reportsMissing, this, &UdpBandwidthServer::receiveCmdTimeout);
}

bool UdpBandwidthServer::startTest(QTcpSocket *connection, int udpPort)
{
    if (!admits(connection))
        return false;
    const QHostAddress peer = connection->peerAddress();
    // The port travels as 32 bits but is used as 16; one that comes to 0
    // (0, 65536, a short request) has nowhere to send to.
    if (quint16(udpPort) == 0) {
        log.major(QStringLiteral("bandwidth request failed, invalid UDP port:") + QString::number(udpPort));
        emit testEnded(peer.toString(), Ending::InvalidPort, 0, 0);
        return false;
    }
    if (!hasDescriptor())
        return false;

    takeOver(connection);
    log.major(QStringLiteral("Start udp bandwidth test with ") + peer.toString() + QStringLiteral(" UDP port:")
              + QString::number(udpPort));
    sending.start(peer, quint16(udpPort), connection->localAddress());
    return true;
}

void UdpBandwidthServer::readCommands(QTcpSocket *connection)
{
    for (const Command &command : commandsIn(connection->readAll())) {
        switch (command.kind) {
        case CommandKind::Unparsable:
            parseErrorLines.major(parseErrorText);
            break;
        case CommandKind::Report:
            sending.steer(command.request.argument);
            break;
        case CommandKind::Stop:
            log.major(QStringLiteral("Receive stop sending bandwidth data"));
            endTest(Ending::StoppedByPeer);
            return;
        case CommandKind::Unknown:
            unknownCommandLines.major(unknownCommandText + PeerText::clean(QString::fromLatin1(command.request.word)));
            break;
        }
    }
}

QList<UdpBandwidthServer::Command> UdpBandwidthServer::commandsIn(QByteArray read)
{
    QList<Command> commands;
    Command whole{CommandKind::Unknown, {}};
    while (ServiceProtocol::takeMessage(&read, &whole.request)) {
        whole.kind = kindOf(whole.request.word);
        commands.append(whole);
    }
    if (!read.isEmpty() || commands.isEmpty()) {
        Command rest{CommandKind::Unparsable, {}};
        if (ServiceProtocol::decode(read, &rest.request))
            rest.kind = kindOf(rest.request.word);
        commands.append(rest);
    }
    return commands;
}

UdpBandwidthServer::CommandKind UdpBandwidthServer::kindOf(const QByteArray &word)
{
    if (word == ServiceProtocol::currentUdpBandwidth)
        return CommandKind::Report;
    if (word == ServiceProtocol::stopUdpBandwidthTest)
        return CommandKind::Stop;
    return CommandKind::Unknown;
}

void UdpBandwidthServer::receiveCmdTimeout()
{
    log.major(QStringLiteral("receive TCP command timeout, stop send UDP data!"));
    endTest(Ending::PeerSilent);
}

void UdpBandwidthServer::stopSide()
{
    sending.stop();
    emit eStopTest();
}
