#include "UdpBandwidthServer.h"

#include "common/DescriptorHeadroom.h"
#include "common/ModuleLog.h"
#include "bandwidth/SendUdpThread.h"
#include "wire/ServiceProtocol.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
const QString unknownCommandText = QStringLiteral("Receive unknown command:");
const QString parseErrorText = QStringLiteral("Parse command error!");
}

UdpBandwidthServer::UdpBandwidthServer()
    : commandConnection(nullptr),
      sendThread(nullptr),
      unknownCommandLines(ModuleLogs::udpBandwidthServer, unknownCommandText),
      parseErrorLines(ModuleLogs::udpBandwidthServer, parseErrorText)
{
    commandTimer.setInterval(commandTimeoutMs);
    connect(&commandTimer, &QTimer::timeout, this, &UdpBandwidthServer::receiveCmdTimeout);
    limitTimer.setSingleShot(true);
    limitTimer.setInterval(testLimitMs);
    connect(&limitTimer, &QTimer::timeout, this, &UdpBandwidthServer::testTimeLimit);
}

UdpBandwidthServer::~UdpBandwidthServer()
{
    // A send thread must not outlive the object that can stop it.
    if (sendThread) {
        sendThread->stop();
        delete sendThread;
    }
}

bool UdpBandwidthServer::startTest(QTcpSocket *connection, int udpPort)
{
    const QHostAddress peer = connection->peerAddress();
    if (peer.isNull()) {
        ModuleLogs::udpBandwidthServer.major(QStringLiteral("bandwidth request failed, can not detect address!"));
        return false;
    }
    if (commandConnection) {
        ModuleLogs::udpBandwidthServer.major(QStringLiteral("bandwidth request failed, last request not finished!"));
        emit testEnded(peer.toString(), Ending::Busy, 0);
        return false;
    }
    // The port travels as 32 bits but is used as 16; one that comes to 0
    // (0, 65536, a short request) has nowhere to send to.
    if (quint16(udpPort) == 0) {
        ModuleLogs::udpBandwidthServer.major(QStringLiteral("bandwidth request failed, invalid UDP port:") + QString::number(udpPort));
        emit testEnded(peer.toString(), Ending::InvalidPort, 0);
        return false;
    }

    if (!DescriptorHeadroom::available()) {
        ModuleLogs::udpBandwidthServer.major(QStringLiteral("bandwidth request failed, no descriptor to spare!"));
        return false;
    }

    commandConnection = connection;
    testedPeer = peer.toString();
    testClock.start();
    connection->setParent(this);
    commandTimer.start();
    limitTimer.start();
    ModuleLogs::udpBandwidthServer.major(QStringLiteral("Start udp bandwidth test with ") + peer.toString()
                                             + QStringLiteral(" UDP port:") + QString::number(udpPort));

    connect(connection, &QTcpSocket::readyRead, this, &UdpBandwidthServer::receiveCmd);
    connect(connection, &QAbstractSocket::errorOccurred, this, &UdpBandwidthServer::cmdSocketError);

    sendThread = new SendUdpThread;
    rateControl = RateControl();
    // The target first: it sets the datagram size that the pacing uses.
    sendThread->setTarget(peer, quint16(udpPort));
    sendThread->setSource(connection->localAddress());
    sendThread->setSpeed(rateControl.rate());
    sendThread->start(QThread::InheritPriority);
    return true;
}

void UdpBandwidthServer::receiveCmd()
{
    auto *connection = qobject_cast<QTcpSocket *>(QObject::sender());
    if (!connection)
        return;

    for (const Command &command : commandsIn(connection->readAll())) {
        switch (command.kind) {
        case CommandKind::Unparsable:
            parseErrorLines.major(parseErrorText);
            break;
        case CommandKind::Report:
            commandTimer.start();
            applyReport(command.request.argument);
            break;
        case CommandKind::Stop:
            ModuleLogs::udpBandwidthServer.major(QStringLiteral("Receive stop sending bandwidth data"));
            stopTest(Ending::StoppedByPeer);
            return;
        case CommandKind::Unknown:
            unknownCommandLines.major(unknownCommandText + ServiceProtocol::printable(command.request.word));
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

void UdpBandwidthServer::applyReport(qint32 received)
{
    const RateControl::RateChange change = rateControl.apply(received);
    ModuleLogs::udpBandwidthServer.minor(QString::fromLatin1(change.note));
    const int rate = change.rate;
    if (sendThread)
        sendThread->setSpeed(rate);
    ModuleLogs::udpBandwidthServer.minor(QStringLiteral("Receive client bandwidth:") + QString::number((received / 1024) * 8)
                                             + QStringLiteral("K bits/s\ncurrent send bandwidth:") + QString::number((rate / 1024) * 8)
                                             + QStringLiteral("K bits/s"));
}

void UdpBandwidthServer::receiveCmdTimeout()
{
    ModuleLogs::udpBandwidthServer.major(QStringLiteral("receive TCP command timeout, stop send UDP data!"));
    stopTest(Ending::PeerSilent);
}

void UdpBandwidthServer::testTimeLimit()
{
    ModuleLogs::udpBandwidthServer.major(QStringLiteral("UDP bandwidth test time limit reached, stop send UDP data!"));
    stopTest(Ending::TimeLimit);
}

void UdpBandwidthServer::cmdSocketError(QAbstractSocket::SocketError error)
{
    ModuleLogs::udpBandwidthServer.major(QStringLiteral("receive error from command socket:") + QString::number(int(error)));
    stopTest(Ending::ConnectionLost);
}

void UdpBandwidthServer::stopTest(Ending ending)
{
    commandTimer.stop();
    limitTimer.stop();
    const bool testing = commandConnection != nullptr;
    if (commandConnection) {
        disconnect(commandConnection, &QTcpSocket::readyRead, this, &UdpBandwidthServer::receiveCmd);
        disconnect(commandConnection, &QAbstractSocket::errorOccurred, this, &UdpBandwidthServer::cmdSocketError);
        commandConnection->close();
        commandConnection->deleteLater();
        commandConnection = nullptr;
    }
    if (sendThread) {
        sendThread->stop();
        sendThread->deleteLater();
        sendThread = nullptr;
    }
    emit eStopTest();
    if (testing)
        emit testEnded(testedPeer, ending, testClock.elapsed());
}
