#include "SsdpAliveSender.h"

#include "common/ModuleLog.h"
#include "upnp/SsdpProtocol.h"

#include <QTimer>
#include <QUdpSocket>

SsdpAliveSender::SsdpAliveSender()
    : remaining(0)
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
    SsdpProtocol::multicast(sockets, SsdpProtocol::notifyMessage());
    --remaining;
    if (remaining <= 0)
        aliveTimer.stop();
}
