#include "SsdpAliveSender.h"

#include "upnp/SsdpProtocol.h"
#include "UpnpLogs.h"

#include <QTimer>
#include <QUdpSocket>

SsdpAliveSender::SsdpAliveSender(const SsdpDevice &device)
    : device(device)
    , remaining(0)
{
    aliveTimer.setInterval(intervalMs);
    connect(&aliveTimer, &QTimer::timeout, this, &SsdpAliveSender::sendAlive);

    sockets = SsdpProtocol::openSenderSockets(firstLocalPort, [](QUdpSocket *socket, const QHostAddress &address) {
        ModuleLogs::ssdpListenerThread.major(QStringLiteral("bind Alive socket fail: %1 (%2)").arg(socket->errorString(), address.toString()));
        return false;
    });

    connect(this, &SsdpAliveSender::eStartSendAlive, this, &SsdpAliveSender::_startSendAlive, Qt::QueuedConnection);
    connect(this, &SsdpAliveSender::eStopSendAlive, this, &SsdpAliveSender::_stopSendAlive, Qt::QueuedConnection);
}

SsdpAliveSender::~SsdpAliveSender()
{
    qDeleteAll(sockets);
}

void SsdpAliveSender::_startSendAlive()
{
    if (aliveTimer.isActive())
        return;
    remaining = burstLength;
    aliveTimer.start();
}

void SsdpAliveSender::_stopSendAlive()
{
    remaining = 0;
    aliveTimer.stop();
}

void SsdpAliveSender::sendAlive()
{
    // Each socket is bound to one own address, which the location names.
    for (QUdpSocket *socket : std::as_const(sockets)) {
        const QByteArray message = SsdpProtocol::notifyMessage(device, device.locationFor(socket->localAddress()));
        socket->writeDatagram(message, SsdpProtocol::group, SsdpProtocol::port);
    }
    --remaining;
    if (remaining <= 0)
        aliveTimer.stop();
}
