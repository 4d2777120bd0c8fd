#include "UdpClients.h"

#include "common/LocalNetwork.h"
#include "reach/UdpServers.h"
#include "ReachLogs.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

UdpClients::UdpClients(QObject *parent)
    : QObject(parent)
    , triesLeft(0)
{
    resendTimer.setInterval(probeIntervalMs);
    connect(&resendTimer, &QTimer::timeout, this, &UdpClients::timeOut);
}

UdpClients::~UdpClients()
{
    releaseSockets();
}

void UdpClients::startConnect(const QHostAddress &peerAddress)
{
    releaseSockets();
    const QList<QHostAddress> ownAddresses = localIpv4Addresses();
    for (const QHostAddress &address : ownAddresses) {
        auto *socket = new QUdpSocket;
        connect(socket, &QUdpSocket::readyRead, this, &UdpClients::dataRead);
        sockets.append(socket);
        bindToAddress(socket, address);
    }

    peer = peerAddress;
    sendProbes();
    triesLeft = probeTicks;
    resendTimer.start();
}

void UdpClients::bindToAddress(QUdpSocket *socket, const QHostAddress &address)
{
    for (int attempt = 0; attempt < bindAttempts; ++attempt) {
        if (socket->bind(address, 0))
            return;
    }
    // An unbound socket still sends, from an address the system picks.
    ModuleLogs::udpClients.major(QStringLiteral("bind udp socket fail: %1 (%2)").arg(socket->errorString(), address.toString()));
}

void UdpClients::sendProbes()
{
    for (QUdpSocket *socket : std::as_const(sockets))
        socket->writeDatagram(UdpServers::echoDatagram, peer, UdpServers::echoPort);
}

void UdpClients::timeOut()
{
    if (--triesLeft > 0) {
        sendProbes();
        return;
    }
    // The sockets stay open until the next run; whatever still arrives on
    // them is never read.
    ModuleLogs::udpClients.major(QStringLiteral("Receive failed"));
    resendTimer.stop();
    emit connectFinished(QList<int>(), QList<int>{UdpServers::echoPort});
}

void UdpClients::dataRead()
{
    // The run is over once its timer has stopped.
    if (!resendTimer.isActive())
        return;
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket || !isEcho(socket))
        return;

    resendTimer.stop();
    ModuleLogs::udpClients.major(QStringLiteral("Receive reply, port:%1").arg(UdpServers::echoPort));
    releaseSockets();
    emit connectFinished(QList<int>{UdpServers::echoPort}, QList<int>());
}

// Reads everything pending on the socket; true when one of the datagrams
// came from the peer's echo port. Datagrams from anywhere else are dropped.
bool UdpClients::isEcho(QUdpSocket *socket)
{
    bool fromPeer = false;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (datagram.senderPort() == UdpServers::echoPort
            && datagram.senderAddress().isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
            fromPeer = true;
    }
    return fromPeer;
}

void UdpClients::releaseSockets()
{
    for (QUdpSocket *socket : std::as_const(sockets)) {
        disconnect(socket, &QUdpSocket::readyRead, this, &UdpClients::dataRead);
        socket->close();
        socket->deleteLater();
    }
    sockets.clear();
}
