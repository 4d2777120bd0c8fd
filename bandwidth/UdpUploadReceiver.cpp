#include "UdpUploadReceiver.h"

#include "bandwidth/ReceiveThread.h"
#include "common/DescriptorHeadroom.h"
#include "common/ModuleLog.h"
#include "wire/ServiceProtocol.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

using Ending = UdpBandwidthServer::Ending;

UdpUploadReceiver::UdpUploadReceiver()
{
    tickTimer.setInterval(tickMs);
    connect(&tickTimer, &QTimer::timeout, this, &UdpUploadReceiver::tick);
    limitTimer.setSingleShot(true);
    limitTimer.setInterval(UdpBandwidthServer::testLimitMs);
    connect(&limitTimer, &QTimer::timeout, this, &UdpUploadReceiver::timeLimit);
}

UdpUploadReceiver::~UdpUploadReceiver()
{
    delete receiveThread;
}

bool UdpUploadReceiver::startTest(QTcpSocket *connection)
{
    const QHostAddress peer = connection->peerAddress();
    if (peer.isNull()) {
        ModuleLogs::udpUploadReceiver.major(QStringLiteral("upload request failed, can not detect address!"));
        return false;
    }
    if (commandConnection) {
        ModuleLogs::udpUploadReceiver.major(QStringLiteral("upload request failed, last request not finished!"));
        emit testEnded(peer.toString(), Ending::Busy, 0);
        return false;
    }
    if (!DescriptorHeadroom::available()) {
        ModuleLogs::udpUploadReceiver.major(QStringLiteral("upload request failed, no descriptor to spare!"));
        return false;
    }

    receiveThread = new ReceiveThread(peer);
    const quint16 port = receiveThread->localPort();
    if (port == 0) {
        delete receiveThread;
        receiveThread = nullptr;
        return false;
    }
    connect(receiveThread, &ReceiveThread::getDataSize, receiveThread, [this](qint64 bytes) {
        total += bytes;
        sinceData.start();
    }, Qt::QueuedConnection);
    receiveThread->start(QThread::InheritPriority);

    commandConnection = connection;
    connection->setParent(this);
    commands.clear();
    total = 0;
    reported = 0;
    testedPeer = peer.toString();
    testClock.start();
    sinceData.start();
    tickTimer.start();
    limitTimer.start();
    connect(connection, &QTcpSocket::readyRead, this, &UdpUploadReceiver::readCommands);
    connect(connection, &QAbstractSocket::errorOccurred, this, &UdpUploadReceiver::connectionError);
    connection->write(ServiceProtocol::encode(ServiceProtocol::udpUploadPort, port));
    ModuleLogs::udpUploadReceiver.major(QStringLiteral("Start UDP upload test with ") + testedPeer
                                        + QStringLiteral(" UDP port:") + QString::number(port));
    return true;
}

void UdpUploadReceiver::readCommands()
{
    if (!commandConnection)
        return;
    commands += commandConnection->read(maxCommandBytes - commands.size());
    ServiceProtocol::Request command;
    while (ServiceProtocol::takeMessage(&commands, &command)) {
        if (command.word == ServiceProtocol::stopUdpBandwidthTest) {
            ModuleLogs::udpUploadReceiver.major(QStringLiteral("Receive stop UDP upload test"));
            stopTest(Ending::StoppedByPeer);
            return;
        }
    }
    // A full buffer without a whole message never becomes one.
    if (commands.size() >= maxCommandBytes)
        commands.clear();
    commandConnection->skip(commandConnection->bytesAvailable());
}

void UdpUploadReceiver::tick()
{
    if (sinceData.elapsed() >= silenceMs) {
        ModuleLogs::udpUploadReceiver.major(QStringLiteral("No UDP upload data, stop UDP upload test"));
        stopTest(Ending::PeerSilent);
        return;
    }
    const qint64 delta = total - reported;
    reported = total;
    // More than the field holds reads as "more than was sent".
    commandConnection->write(ServiceProtocol::encode(ServiceProtocol::udpUploadJitter,
                                                     ServiceProtocol::clampedArgument(receiveThread->jitterSoFarUs())));
    commandConnection->write(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth,
                                                     ServiceProtocol::clampedArgument(delta)));
}

void UdpUploadReceiver::timeLimit()
{
    ModuleLogs::udpUploadReceiver.major(QStringLiteral("UDP upload test time limit reached"));
    stopTest(Ending::TimeLimit);
}

void UdpUploadReceiver::connectionError(QAbstractSocket::SocketError error)
{
    ModuleLogs::udpUploadReceiver.major(QStringLiteral("receive error from command socket:") + QString::number(int(error)));
    stopTest(Ending::ConnectionLost);
}

void UdpUploadReceiver::stopTest(Ending ending)
{
    tickTimer.stop();
    limitTimer.stop();
    if (!commandConnection)
        return;
    if (receiveThread) {
        receiveThread->stop();
        QCoreApplication::removePostedEvents(receiveThread);
        receiveThread->deleteLater();
        receiveThread = nullptr;
    }
    disconnect(commandConnection, nullptr, this, nullptr);
    commandConnection->close();
    commandConnection->deleteLater();
    commandConnection = nullptr;
    emit testEnded(testedPeer, ending, testClock.elapsed());
}
