#include "LatencyProbe.h"

#include "UdpServers.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>

LatencyProbe::LatencyProbe(QObject *parent)
    : QObject(parent)
{
    sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&sendTimer, &QTimer::timeout, this, &LatencyProbe::sendNext);
    lateTimer.setInterval(100);
    connect(&lateTimer, &QTimer::timeout, this, &LatencyProbe::giveUpLate);
}

LatencyProbe::~LatencyProbe() = default;

void LatencyProbe::LaterDeleter::operator()(QUdpSocket *socket) const
{
    socket->disconnect();
    socket->deleteLater();
}

void LatencyProbe::start(const QHostAddress &to, int perSecond, int probes)
{
    stop();
    peer = to;
    answered.clear();
    lostAtMs.clear();
    sent = 0;
    limit = probes;
    // Enough sockets that each is free again before its turn comes round.
    const int poolSize = int(std::ceil(perSecond * answerWaitMs / 1000.0)) + 2;
    pool.clear();
    pool.resize(std::size_t(poolSize));
    for (Slot &slot : pool)
        replace(slot);
    clock.start();
    sendTimer.start(1000 / std::max(perSecond, 1));
    lateTimer.start();
    sendNext();
}

void LatencyProbe::stop()
{
    sendTimer.stop();
    lateTimer.stop();
    for (Slot &slot : pool)
        slot.sentAtNs = -1;
    pool.clear();
}

void LatencyProbe::sendNext()
{
    if (limit > 0 && sent >= limit) {
        sendTimer.stop();
        return;
    }
    Slot *slot = freeSlot();
    if (!slot)
        return; // every socket still waits: this tick sends nothing
    if (slot->socket->writeDatagram(UdpServers::echoDatagram, peer, UdpServers::echoPort) < 0)
        return;
    slot->sentAtNs = clock.nsecsElapsed();
    ++sent;
}

void LatencyProbe::readAnswers()
{
    const qint64 now = clock.nsecsElapsed();
    for (Slot &slot : pool) {
        while (slot.socket && slot.socket->hasPendingDatagrams()) {
            const QNetworkDatagram answer = slot.socket->receiveDatagram();
            const bool fromEcho = answer.senderPort() == UdpServers::echoPort
                                  && answer.senderAddress().isEqual(peer, QHostAddress::ConvertV4MappedToIPv4)
                                  && answer.data() == UdpServers::echoDatagram;
            if (fromEcho && slot.sentAtNs >= 0) {
                answered.append({double(slot.sentAtNs) / 1e6, double(now - slot.sentAtNs) / 1e6});
                slot.sentAtNs = -1;
            }
        }
    }
    endIfDone();
}

void LatencyProbe::giveUpLate()
{
    const qint64 now = clock.nsecsElapsed();
    for (Slot &slot : pool) {
        if (slot.sentAtNs >= 0 && now - slot.sentAtNs >= qint64(answerWaitMs) * 1000000) {
            lostAtMs.append(double(slot.sentAtNs) / 1e6);
            replace(slot);
        }
    }
    endIfDone();
}

LatencyFigures LatencyProbe::figuresBetween(double fromMs, double toMs) const
{
    const auto within = [fromMs, toMs](double atMs) { return atMs >= fromMs && atMs < toMs; };
    QList<double> roundTripsMs;
    for (const RoundTrip &r : answered) {
        if (within(r.atMs))
            roundTripsMs.append(r.ms);
    }
    const auto lost = std::count_if(lostAtMs.cbegin(), lostAtMs.cend(), within);
    LatencyFigures f = LatencyFigures::of(roundTripsMs, int(roundTripsMs.size() + lost));
    f.durationMs = qint64(toMs - fromMs);
    return f;
}

LatencyProbe::Slot *LatencyProbe::freeSlot()
{
    auto it = std::find_if(pool.begin(), pool.end(), [](const Slot &slot) { return slot.sentAtNs < 0; });
    return it == pool.end() ? nullptr : &*it;
}

void LatencyProbe::replace(Slot &slot)
{
    slot.sentAtNs = -1;
    slot.socket.reset(new QUdpSocket);
    slot.socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    connect(slot.socket.get(), &QUdpSocket::readyRead, this, &LatencyProbe::readAnswers);
}

int LatencyProbe::outstanding() const
{
    return int(std::count_if(pool.begin(), pool.end(), [](const Slot &slot) { return slot.sentAtNs >= 0; }));
}

void LatencyProbe::endIfDone()
{
    if (limit > 0 && sent >= limit && outstanding() == 0 && lateTimer.isActive()) {
        stop();
        emit finished();
    }
}
