#include "SsdpAliveSender.h"

#include "LogToModule.h"
#include "LocalNetwork.h"
#include "upnp/SsdpProtocol.h"

#include <LogSystem.h>

#include <QTimer>
#include <QUdpSocket>

namespace {
// The sender reports under its listener's module.
const QString logModule = QStringLiteral("SsdpListenerThread");
}

SsdpAliveSender::SsdpAliveSender()
    : aliveTimer(new QTimer)
    , remaining(0)
{
    aliveTimer->setInterval(intervalMs);
    connect(aliveTimer, &QTimer::timeout, this, &SsdpAliveSender::sendAlive);

    const QList<QHostAddress> addresses = localIpv4Addresses();
    for (const QHostAddress &address : addresses) {
        auto *socket = new QUdpSocket;
        sockets.append(socket);
        if (!SsdpProtocol::bindFreePort(socket, address, firstLocalPort)) {
            logToModule(logModule, LogSystem::MajorMsg,
                        QStringLiteral("bind Alive socket fail: %1 (%2)").arg(socket->errorString(), address.toString()));
            sockets.removeOne(socket);
            delete socket;
        }
    }

    connect(this, &SsdpAliveSender::eStartSendAlive, this, &SsdpAliveSender::_startSendAlive, Qt::QueuedConnection);
    connect(this, &SsdpAliveSender::eStopSendAlive, this, &SsdpAliveSender::_stopSendAlive, Qt::QueuedConnection);
}

SsdpAliveSender::~SsdpAliveSender()
{
    for (QUdpSocket *socket : std::as_const(sockets)) {
        socket->close();
        delete socket;
    }
    delete aliveTimer;
}

void SsdpAliveSender::_startSendAlive()
{
    remaining = burstLength;
    aliveTimer->start();
}

void SsdpAliveSender::_stopSendAlive()
{
    remaining = 0;
    aliveTimer->stop();
}

void SsdpAliveSender::sendAlive()
{
    const QByteArray notify = SsdpProtocol::notifyMessage();
    for (QUdpSocket *socket : std::as_const(sockets))
        socket->writeDatagram(notify, SsdpProtocol::group, SsdpProtocol::port);
    --remaining;
    if (remaining <= 0)
        aliveTimer->stop();
}
