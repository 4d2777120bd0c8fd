#include "LatencyProbe.h"

#include "UdpServers.h"
#include "wire/EchoProbe.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>

namespace {
const qint64 answerWaitNs = qint64(LatencyProbe::answerWaitMs) * 1000000;

RoundTrip roundTrip(qint64 sentAtNs, qint64 answeredAtNs)
{
    return {double(sentAtNs) / 1e6, double(answeredAtNs - sentAtNs) / 1e6};
}
}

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
    if (!to.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
        forgetPeer();
    peer = to;
    token = EchoProbe::newToken();
    nextNumber = 0;
    awaitingToken.clear();
    tokenTrips.clear();
    plainTrips.clear();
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
    awaitingToken.clear();
}

void LatencyProbe::forgetPeer()
{
    tokensSeen = false;
}

LatencyFigures LatencyProbe::figures() const
{
    const QList<RoundTrip> answered = roundTrips();
    LatencyFigures f = LatencyFigures::of(RoundTrip::durations(answered), sent - outstanding());
    f.olderEcho = !tokensSeen && !answered.isEmpty();
    return f;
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
    const quint32 number = nextNumber++;
    if (slot->socket->writeDatagram(EchoProbe::encodeProbe({token, number}), peer, UdpServers::echoPort) < 0)
        return;
    slot->sentAtNs = clock.nsecsElapsed();
    slot->number = number;
    awaitingToken.insert(number, slot->sentAtNs);
    ++sent;
}

void LatencyProbe::readAnswers()
{
    const qint64 now = clock.nsecsElapsed();
    for (Slot &slot : pool) {
        while (slot.socket && slot.socket->hasPendingDatagrams())
            readAnswer(slot, slot.socket->receiveDatagram(), now);
    }
    endIfDone();
}

// Only the peer's echo port answers. An answer with this phase's token
// names its probe, whichever socket it reaches; a plain answer is its
// socket's probe's, and counts only while the peer's echo has never
// answered with the token.
void LatencyProbe::readAnswer(Slot &slot, const QNetworkDatagram &answer, qint64 nowNs)
{
    if (answer.senderPort() != UdpServers::echoPort
        || !answer.senderAddress().isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
        return;
    EchoProbe::Probe answered;
    if (EchoProbe::readAnswer(answer.data(), &answered)) {
        const auto probe = awaitingToken.constFind(answered.number);
        if (answered.token != token || probe == awaitingToken.constEnd())
            return;
        tokensSeen = true;
        tokenTrips.append(roundTrip(*probe, nowNs));
        awaitingToken.erase(probe);
        for (Slot &other : pool) {
            if (other.sentAtNs >= 0 && other.number == answered.number)
                other.sentAtNs = -1;
        }
    } else if (answer.data() == UdpServers::echoDatagram && !tokensSeen && slot.sentAtNs >= 0) {
        plainTrips.append(roundTrip(slot.sentAtNs, nowNs));
        slot.sentAtNs = -1;
    }
}

void LatencyProbe::giveUpLate()
{
    const qint64 now = clock.nsecsElapsed();
    for (Slot &slot : pool) {
        if (slot.sentAtNs >= 0 && now - slot.sentAtNs >= answerWaitNs)
            replace(slot);
    }
    for (auto it = awaitingToken.begin(); it != awaitingToken.end();) {
        if (now - it.value() >= answerWaitNs)
            it = awaitingToken.erase(it);
        else
            ++it;
    }
    endIfDone();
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

// Probes that may still be answered in a way that counts.
int LatencyProbe::outstanding() const
{
    if (tokensSeen)
        return int(awaitingToken.size());
    return int(std::count_if(pool.begin(), pool.end(), [](const Slot &slot) { return slot.sentAtNs >= 0; }));
}

// Until the echo is known to return tokens, a plain answer may have been
// a forger's: the phase ends once no answer with the token can come.
void LatencyProbe::endIfDone()
{
    if (limit > 0 && sent >= limit && outstanding() == 0 && awaitingToken.isEmpty() && lateTimer.isActive()) {
        stop();
        emit finished();
    }
}
