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
    // arrived of what was sent since the last report.
    void takeReport(qint32 received);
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
    const ModuleLog &log;
    SendUdpThread *thread = nullptr;
    RateControl rateControl;
    QTimer reportWait;
    QElapsedTimer sinceReport;
    qint64 sentAtReport = 0;
    qint64 total = 0;
    // What a stopped thread had sent.
    qint64 sentBeforeStop = 0;
    QList<BandwidthFigures::Tick> ticks;
    qint64 peerJitterUs = -1;  // -1 while unknown
};

#endif
