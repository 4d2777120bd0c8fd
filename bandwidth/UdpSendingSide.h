#ifndef UDPSENDINGSIDE_H
#define UDPSENDINGSIDE_H

#include "bandwidth/BandwidthFigures.h"
#include "bandwidth/RateControl.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class ModuleLog;
class QHostAddress;
class SendUdpThread;

// The sending side of a UDP bandwidth test, whichever way the data flows:
// streams data datagrams to the receiving peer (SendUdpThread) at the rate
// the rate control sets from the peer's once-a-second reports, and tells
// when the reports stop coming. The checking end also keeps each report as
// a tick of its measurement.
class UdpSendingSide : public QObject
{
    Q_OBJECT

public:
    // No report for `reportWaitMs` (from the start too) ends the test.
    UdpSendingSide(const ModuleLog &log, int reportWaitMs);
    // Stops sending.
    ~UdpSendingSide() override;

    // Starts sending afresh to the peer at `port`, from `source`: the own
    // address the peer reached this machine at (the peer counts only data
    // from there).
    void start(const QHostAddress &peer, quint16 port, const QHostAddress &source);
    // Steers the rate by a report of `received` bytes since the last one.
    void steer(qint32 received);
    // Steers, and keeps the report as a tick of the measurement: what
    // arrived of what was sent since the last report. The peer can only
    // have received what was sent: a tick counts no more than that, and a
    // report claiming more than was sent and not yet reported is
    // impossible, counted and logged. A report that comes within
    // soonestReportMs of the last one adds to the last tick, up to
    // longestTickMs, and does not steer: reports sent as fast as TCP
    // carries them keep no more ticks than the measurement has quarter
    // seconds, and a report held back with the one after it counts in
    // one tick.
    void takeReport(qint32 received);
    static constexpr int soonestReportMs = BandwidthFigures::tickMs / 4;
    static constexpr int longestTickMs = 2 * BandwidthFigures::tickMs;
    // Some of the data reached the peer, as it reported.
    bool dataArrived() const { return total > 0; }
    // The data's interarrival jitter as the peer last reported it.
    void setPeerJitterUs(qint64 jitterUs) { peerJitterUs = jitterUs; }

    // Stops sending; the ticks stay for figures().
    void stop();
    bool sending() const { return thread != nullptr; }
    // The data bytes sent since the start; kept after stop().
    qint64 bytesSent() const;
    // The figures of what the peer reported, for a measurement of
    // `durationMs`.
    BandwidthFigures figures(qint64 durationMs) const;

signals:
    void reportsMissing();

private:
    void noteImpossible(qint64 claimed, qint64 unreported);

    const ModuleLog &log;
    SendUdpThread *thread = nullptr;
    RateControl rateControl;
    QTimer reportWait;
    QElapsedTimer sinceStart;
    qint64 lastReportMs = 0;  // since the start
    qint64 sentAtReport = 0;
    qint64 total = 0;  // bytes the ticks count
    qint64 impossibleReports = 0;
    // What a stopped thread had sent.
    qint64 sentBeforeStop = 0;
    QList<BandwidthFigures::Tick> ticks;
    qint64 peerJitterUs = -1;  // -1 while unknown
};

#endif
