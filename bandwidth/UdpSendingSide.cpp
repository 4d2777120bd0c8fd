#include "UdpSendingSide.h"

#include "bandwidth/SendUdpThread.h"
#include "common/ModuleLog.h"
#include "common/Units.h"

#include <QHostAddress>

UdpSendingSide::UdpSendingSide(const ModuleLog &log, int reportWaitMs)
    : log(log)
{
    reportWait.setSingleShot(true);
    reportWait.setInterval(reportWaitMs);
    connect(&reportWait, &QTimer::timeout, this, &UdpSendingSide::reportsMissing);
}

UdpSendingSide::~UdpSendingSide()
{
    // A send thread must not outlive the object that can stop it.
    stop();
}

void UdpSendingSide::start(const QHostAddress &peer, quint16 port, const QHostAddress &source)
{
    stop();
    rateControl = RateControl();
    sentAtReport = 0;
    total = 0;
    impossibleReports = 0;
    sentBeforeStop = 0;
    ticks.clear();
    peerJitterUs = -1;

    thread = new SendUdpThread(log);
    // The target first: it sets the datagram size that the pacing uses.
    thread->setTarget(peer, port);
    thread->setSource(source);
    thread->setSpeed(rateControl.rate());
    thread->start(QThread::InheritPriority);
    sinceStart.start();
    lastReportMs = 0;
    reportWait.start();
}

void UdpSendingSide::steer(qint32 received)
{
    reportWait.start();
    const RateControl::RateChange change = rateControl.apply(received);
    log.minor(QString::fromLatin1(change.note));
    if (thread)
        thread->setSpeed(change.rate);
    // Whole KiB, as K bits.
    const auto kbits = [](qint64 bytes) {
        return QString::number(bytes / qint64(Units::bytesPerKiB) * qint64(Units::bitsPerByte));
    };
    log.minor(QStringLiteral("Receive client bandwidth:") + kbits(received)
              + QStringLiteral("K bits/s\ncurrent send bandwidth:") + kbits(change.rate) + QStringLiteral("K bits/s"));
}

void UdpSendingSide::takeReport(qint32 received)
{
    if (!thread)
        return;
    const qint64 size = thread->datagramSize();
    const qint64 sentNow = thread->datagramsSent();
    const qint64 claimed = qMax(0, received);
    const qint64 unreported = sentNow * size - total;
    if (claimed > unreported)
        noteImpossible(claimed, unreported);
    // Reports a fraction of a millisecond apart still add up to their time.
    const qint64 nowMs = sinceStart.elapsed();
    const qint64 sinceLastMs = nowMs - lastReportMs;
    lastReportMs = nowMs;
    const bool soon = !ticks.isEmpty() && sinceLastMs < soonestReportMs && ticks.last().ms < longestTickMs;
    BandwidthFigures::Tick tick = soon ? ticks.takeLast() : BandwidthFigures::Tick{};
    tick.sent += sentNow - sentAtReport;
    sentAtReport = sentNow;
    tick.ms = qMax<qint64>(1, tick.ms + sinceLastMs);
    const qint64 counted = qMin(claimed, tick.sent * size - tick.bytes);
    tick.bytes += counted;
    // All datagrams are of one size: the bytes tell how many arrived.
    tick.received = tick.bytes / size;
    total += counted;
    ticks.append(tick);
    if (soon)
        reportWait.start();
    else
        steer(received);
}

void UdpSendingSide::noteImpossible(qint64 claimed, qint64 unreported)
{
    // The first of a test is logged; the count goes into the figures.
    if (impossibleReports++ == 0)
        log.major(QStringLiteral("The peer reported %1 bytes, more than the %2 sent and not reported yet: counting only what was sent")
                      .arg(claimed)
                      .arg(qMax<qint64>(0, unreported)));
}

void UdpSendingSide::stop()
{
    reportWait.stop();
    if (!thread)
        return;
    thread->stop();
    sentBeforeStop = bytesSent();
    delete thread;
    thread = nullptr;
}

qint64 UdpSendingSide::bytesSent() const
{
    return thread ? thread->datagramsSent() * thread->datagramSize() : sentBeforeStop;
}

BandwidthFigures UdpSendingSide::figures(qint64 durationMs) const
{
    BandwidthFigures f = BandwidthFigures::of(ticks, total, durationMs);
    f.setJitterUs(double(peerJitterUs));
    f.impossibleReports = impossibleReports;
    return f;
}
