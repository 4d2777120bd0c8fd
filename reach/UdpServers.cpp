#include "UdpServers.h"

#include "common/ModuleLog.h"

#include <QHostAddress>
#include <QUdpSocket>

const QByteArray UdpServers::echoDatagram = QByteArrayLiteral("123");

UdpServers::UdpServers(QObject *parent)
    : QObject(parent)
    , socket(new QUdpSocket)
{
    connect(socket, &QUdpSocket::readyRead, this, &UdpServers::readNewConnection);
}

UdpServers::~UdpServers()
{
    socket->deleteLater();
}

bool UdpServers::startListen()
{
    return socket->bind(QHostAddress::AnyIPv4, echoPort);
}

void UdpServers::stopListen()
{
    socket->close();
}

// Probes come from ephemeral ports. A datagram from another echo service
// (this one's port on another machine, or a well-known service port such as
// echo or chargen) would be answered by that service again, and the two
// would bounce datagrams forever; such datagrams are dropped unanswered.
bool UdpServers::mightEchoBack(quint16 senderPort)
{
    return senderPort == echoPort || senderPort < firstUnprivilegedPort;
}

void UdpServers::readNewConnection()
{
    while (socket->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(socket->pendingDatagramSize(), 0), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        if (socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort) < 0)
            break;
        if (mightEchoBack(senderPort))
            continue;
        ModuleLogs::udpServers.major(QStringLiteral("receive data and send data to:") + sender.toString());
        socket->writeDatagram(echoDatagram, sender, senderPort);
    }
}
