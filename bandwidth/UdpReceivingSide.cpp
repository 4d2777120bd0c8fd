#include "UdpReceivingSide.h"

#include "bandwidth/CommandChannel.h"
#include "common/ModuleLog.h"
#include "wire/ServiceProtocol.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

UdpReceivingSide::UdpReceivingSide(const ModuleLog &log, CommandChannel &channel, Patience patience, Reports reports)
    : log(log),
      channel(channel),
      patience(patience),
      reports(reports)
{
}

UdpReceivingSide::~UdpReceivingSide()
{
    delete thread;
}

bool UdpReceivingSide::start(const QHostAddress &peer)
{
    stop();
    total = 0;
    ticked = 0;
    lastDataMs = -1;
    tickedCounts = ReceiveThread::Progress();
    ticks.clear();
    datagramsReceived = 0;
    datagramsExpected = 0;
    outOfOrder = 0;
    jitterUs = -1;
    clock.start();
    sinceTick.start();

    thread = new ReceiveThread(peer, log);
    // Delivered through the thread object, so that the counts it still has
    // queued at the end can be taken in before it goes.
    connect(thread, &ReceiveThread::getDataSize, thread, [this](qint64 bytes) {
        total += bytes;
        lastDataMs = clock.elapsed();
    }, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    return thread->localPort() != 0;
}

void UdpReceivingSide::tick()
{
    const qint64 elapsed = clock.elapsed();
    if (lastDataMs < 0 && elapsed >= patience.firstDataMs) {
        emit dataMissing(BandwidthFigures::EarlyEnd::NoData);
        return;
    }
    if (lastDataMs >= 0 && elapsed - lastDataMs >= patience.stallMs) {
        emit dataMissing(BandwidthFigures::EarlyEnd::PeerStopped);
        return;
    }

    const ReceiveThread::Progress now = thread ? thread->progress() : tickedCounts;
    const BandwidthFigures::Tick tick{now.highest - tickedCounts.highest, now.received - tickedCounts.received,
                                      qMax<qint64>(1, sinceTick.restart()), total - ticked};
    tickedCounts = now;
    ticked = total;
    ticks.append(tick);
    log.minor(QStringLiteral("Current speed:") + BandwidthFigures::kbits(tick.bitsPerSecond()));
    report(tick.bytes);
}

void UdpReceivingSide::report(qint64 bytes)
{
    if (!channel.connection())
        return;
    // The fields are 32 bits wide; a larger value reports the largest,
    // which still reads as "more than was sent".
    if (reports == Reports::JitterAndBytes && thread)
        channel.send(ServiceProtocol::encode(ServiceProtocol::udpUploadJitter,
                                             ServiceProtocol::clampedArgument(thread->jitterSoFarUs())));
    if (!channel.send(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, ServiceProtocol::clampedArgument(bytes))))
        log.major(QStringLiteral("Send UDP bandwidth failed!, e:") + channel.connection()->errorString());
}

void UdpReceivingSide::stop()
{
    if (!thread)
        return;
    thread->stop();
    const SequenceTally &tally = thread->tally();
    datagramsReceived = tally.received();
    datagramsExpected = tally.expected();
    outOfOrder = tally.outOfOrder();
    const InterarrivalJitter &jitter = thread->jitter();
    jitterUs = jitter.measured() ? jitter.microseconds() : -1;
    // The loop has ended: what it still had queued belongs to this test,
    // and nothing of it may reach the next one.
    QCoreApplication::sendPostedEvents(thread, QEvent::MetaCall);
    delete thread;
    thread = nullptr;
}

BandwidthFigures UdpReceivingSide::figures(qint64 durationMs) const
{
    BandwidthFigures f = BandwidthFigures::of(ticks, total, durationMs);
    // The sequence numbers tell the whole test, past its last tick too.
    f.datagramsReceived = datagramsReceived;
    f.datagramsExpected = datagramsExpected;
    f.datagramsLost = datagramsExpected - datagramsReceived;
    f.outOfOrder = outOfOrder;
    f.setJitterUs(jitterUs);
    return f;
}
