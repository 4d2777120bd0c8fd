#ifndef BANDWIDTHFIGURES_H
#define BANDWIDTHFIGURES_H

#include <QList>
#include <QString>
#include <QtGlobal>

// What one UDP bandwidth measurement saw, in either direction: the
// per-second ticks and their samples, the three means the result is
// chosen from, the settled rate and what the data datagrams' sequence
// numbers showed. Assembled from the ticks in one place, of().
struct BandwidthFigures
{
    // Less than this received in a whole measurement gives no rate.
    static constexpr qint64 minimumBytes = 131072;
    // The receiving side counts and reports its data once a tick.
    static constexpr int tickMs = 1000;

    // In bits per second.
    struct Means {
        double last = 0;     // the last third of the samples, in tick order
        double middle = 0;   // the middle third of the samples, by size
        double overall = 0;  // all bytes over the whole test
        double result = 0;   // the largest of the three
    };

    // One tick, about a second, of the data datagrams: how many the sender
    // sent (by how far the sequence numbers went on, or by its own count)
    // and how many arrived, its length, and the bytes that arrived.
    struct Tick {
        qint64 sent = 0;
        qint64 received = 0;
        qint64 ms = 0;
        qint64 bytes = 0;

        // The tick's sample: the bytes per second in whole KiB, as bits per
        // second.
        double bitsPerSecond() const;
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

    QList<double> samplesBitsPerSecond;  // one per tick
    QList<Tick> ticks;
    Means means;
    Settled settled;
    qint64 totalBytes = 0;
    qint64 datagramsReceived = 0;
    qint64 datagramsExpected = 0;  // highest sequence number + 1
    qint64 datagramsLost = 0;
    qint64 outOfOrder = 0;
    qint64 durationMs = 0;
    EarlyEnd earlyEnd = EarlyEnd::None;
    // Reports from the peer of more than was sent to it (the upload's
    // receiver reports what arrived): each tick counts at most what was
    // sent in it.
    qint64 impossibleReports = 0;
    // Interarrival jitter (RFC 3550) of the data, in milliseconds; -1 when
    // the sender stamped no send times (an older peer).
    double jitterMs = -1;
    // Sets the jitter from microseconds, negative when not measured.
    void setJitterUs(double us) { jitterMs = us >= 0 ? us / 1000 : -1; }

    // The figures of a measurement that received `totalBytes` in
    // `durationMs`, from its ticks; the datagram counts are the ticks' sums.
    static BandwidthFigures of(const QList<Tick> &ticks, qint64 totalBytes, qint64 durationMs);

    // The three means of a measurement and the one given as its result;
    // samples in bits per second, in tick order.
    static Means meansOf(const QList<double> &samples, qint64 totalBytes, qint64 elapsedMs);

    // A measurement gives a rate when enough arrived and it was not cut
    // short for want of data.
    bool givesRate() const { return totalBytes >= minimumBytes && earlyEnd == EarlyEnd::None; }

    // Lost datagrams in percent of those sent; 0 when nothing was sent.
    double lossPercent() const
    {
        return datagramsExpected > 0 ? 100.0 * double(datagramsLost) / double(datagramsExpected) : 0;
    }

    // A rate as the log lines give it: KBit (1024 bits) per second, six
    // significant digits.
    static QString kbits(double bitsPerSecond);
};

#endif
