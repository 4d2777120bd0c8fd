#include "UdpReceivingSide.h"

#include "bandwidth/CommandChannel.h"
#include "common/ModuleLog.h"
#include "wire/ServiceProtocol.h"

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
    tickedCounts = ReceiveThread::Progress();
    finalCounts = ReceiveThread::Progress();
    ticks.clear();
    datagramsReceived = 0;
    datagramsExpected = 0;
    outOfOrder = 0;
    jitterUs = -1;
    sinceTick.start();

    thread = new ReceiveThread(peer, log);
    thread->start(QThread::InheritPriority);
    return thread->localPort() != 0;
}

bool UdpReceivingSide::tick()
{
    if (!count())
        return false;
    report(ticks.last().bytes);
    return true;
}

bool UdpReceivingSide::count()
{
    const ReceiveThread::Progress now = thread ? thread->progress() : finalCounts;
    // The thread's clock runs from the start.
    const qint64 elapsed = thread ? thread->sinceStartMs() : 0;
    if (now.lastDataMs < 0 && elapsed >= patience.firstDataMs) {
        emit dataMissing(BandwidthFigures::EarlyEnd::NoData);
        return false;
    }
    if (now.lastDataMs >= 0 && elapsed - now.lastDataMs >= patience.stallMs) {
        emit dataMissing(BandwidthFigures::EarlyEnd::PeerStopped);
        return false;
    }

    const BandwidthFigures::Tick tick{now.highest - tickedCounts.highest, now.received - tickedCounts.received,
                                      qMax<qint64>(1, sinceTick.restart()), now.bytes - tickedCounts.bytes};
    tickedCounts = now;
    ticks.append(tick);
    log.minor(QStringLiteral("Current speed:") + BandwidthFigures::kbits(tick.bitsPerSecond()));
    return true;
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
    finalCounts = thread->progress();
    const SequenceTally &tally = thread->tally();
    datagramsReceived = tally.received();
    datagramsExpected = tally.expected();
    outOfOrder = tally.outOfOrder();
    const InterarrivalJitter &jitter = thread->jitter();
    jitterUs = jitter.measured() ? jitter.microseconds() : -1;
    delete thread;
    thread = nullptr;
}

BandwidthFigures UdpReceivingSide::figures(qint64 durationMs) const
{
    const qint64 bytes = thread ? thread->progress().bytes : finalCounts.bytes;
    BandwidthFigures f = BandwidthFigures::of(ticks, bytes, durationMs);
    // The sequence numbers tell the whole test, past its last tick too.
    f.datagramsReceived = datagramsReceived;
    f.datagramsExpected = datagramsExpected;
    f.datagramsLost = datagramsExpected - datagramsReceived;
    f.outOfOrder = outOfOrder;
    f.setJitterUs(jitterUs);
    return f;
}
