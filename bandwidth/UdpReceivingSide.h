#ifndef UDPRECEIVINGSIDE_H
#define UDPRECEIVINGSIDE_H

#include "bandwidth/BandwidthFigures.h"
#include "bandwidth/ReceiveThread.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class CommandChannel;
class ModuleLog;
class QHostAddress;

// The receiving side of a UDP bandwidth test, whichever way the data
// flows: receives the peer's data datagrams on a port of its own
// (ReceiveThread), counts each tick's data, reports the tick's bytes to
// the sending peer on the command channel so that its rate control can
// steer, and tells when the data does not come or stops coming.
class UdpReceivingSide : public QObject
{
    Q_OBJECT

public:
    // How long data may be missing before dataMissing(): from the start,
    // and after the last datagram.
    struct Patience {
        int firstDataMs;
        int stallMs;
    };
    // What a report carries: the bytes alone, or first the jitter so far
    // (this program's own upload test).
    enum class Reports { Bytes, JitterAndBytes };

    UdpReceivingSide(const ModuleLog &log, CommandChannel &channel, Patience patience, Reports reports);
    // Stops receiving.
    ~UdpReceivingSide() override;

    // Starts receiving from `peer` afresh; false when no port could be
    // bound (receiving then goes on, and nothing arrives).
    bool start(const QHostAddress &peer);
    // The port the peer is to send to; 0 when none.
    quint16 port() const { return thread ? thread->localPort() : 0; }

    // Once a tick: dataMissing() when the data did not come in time,
    // otherwise counts the tick and reports its bytes.
    void tick();

    // Stops receiving; the counts stay for figures().
    void stop();
    // The figures of what was received, for a measurement of `durationMs`.
    BandwidthFigures figures(qint64 durationMs) const;
    // The data bytes counted since the start, up to the last tick.
    qint64 bytesReceived() const { return total; }

signals:
    void dataMissing(BandwidthFigures::EarlyEnd why);

private:
    void report(qint64 bytes);

    const ModuleLog &log;
    CommandChannel &channel;
    const Patience patience;
    const Reports reports;
    ReceiveThread *thread = nullptr;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 total = 0;
    qint64 ticked = 0;
    qint64 lastDataMs = -1;  // since the start; -1 before the first data
    ReceiveThread::Progress tickedCounts;
    QList<BandwidthFigures::Tick> ticks;
    // From the thread, once it has ended.
    qint64 datagramsReceived = 0;
    qint64 datagramsExpected = 0;
    qint64 outOfOrder = 0;
    double jitterUs = -1;
};

#endif
