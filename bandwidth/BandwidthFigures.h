#ifndef BANDWIDTHFIGURES_H
#define BANDWIDTHFIGURES_H

#include <QList>
#include <QtGlobal>

// What one UDP bandwidth measurement saw: the per-second samples, the
// three means the result is chosen from, and what the data datagrams'
// sequence numbers showed.
struct BandwidthFigures
{
    static constexpr double bitsPerKiB = 1024 * 8;

    // In bits per second.
    struct Means {
        double last = 0;     // the last third of the samples, in tick order
        double middle = 0;   // the middle third of the samples, by size
        double overall = 0;  // all bytes over the whole test
        double result = 0;   // the largest of the three
    };

    // The data datagrams of one tick: how many the peer sent (by how far
    // the sequence numbers went on) and how many arrived, and its length.
    struct Tick {
        qint64 sent = 0;
        qint64 received = 0;
        qint64 ms = 0;
    };

    // The rate once the peer's rate control has found the link, and the
    // loss split into what the link lost of what it could carry and what
    // was sent beyond that.
    struct Settled {
        int fromTick = 0;        // the first settled tick
        double median = 0;       // bits per second, over the settled ticks
        double lowQuartile = 0;  // the spread of those ticks' samples
        double highQuartile = 0;
        double linkLossPercent = 0;
        double probingLossPercent = 0;
    };

    // Why a measurement ended before its time with no result, when the
    // data told: none came at its start, or it stopped coming.
    enum class EarlyEnd { None, NoData, PeerStopped };

    QList<double> samples;  // KiB per second, one per tick
    QList<Tick> ticks;      // one per sample
    Means means;
    Settled settled;
    qint64 totalBytes = 0;
    qint64 datagramsReceived = 0;
    qint64 datagramsExpected = 0;  // highest sequence number + 1
    qint64 datagramsLost = 0;
    qint64 outOfOrder = 0;
    qint64 durationMs = 0;
    EarlyEnd earlyEnd = EarlyEnd::None;
    // Interarrival jitter (RFC 3550) of the data, in milliseconds; -1 when
    // the sender stamped no send times (an older peer).
    double jitterMs = -1;

    // Lost datagrams in percent of those sent; 0 when nothing was sent.
    double lossPercent() const
    {
        return datagramsExpected > 0 ? 100.0 * double(datagramsLost) / double(datagramsExpected) : 0;
    }
};

#endif
