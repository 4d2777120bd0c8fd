#include "BandwidthFigures.h"

#include "bandwidth/SettledRate.h"
#include "common/Units.h"

#include <algorithm>

namespace {
// Mean of samples[from, to); 0 for an empty range.
double mean(const QList<double> &samples, qsizetype from, qsizetype to)
{
    if (to <= from)
        return 0;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += samples.at(i);
    return sum / double(to - from);
}
}

double BandwidthFigures::Tick::bitsPerSecond() const
{
    // Whole bytes a millisecond, then whole KiB a second: a tick's rate
    // has always been counted so.
    const qint64 bytesPerMs = bytes / qMax<qint64>(1, ms);
    const qint64 kibPerSecond = bytesPerMs * qint64(Units::msPerSecond) / qint64(Units::bytesPerKiB);
    return Units::bitsFromKiB(double(kibPerSecond));
}

BandwidthFigures BandwidthFigures::of(const QList<Tick> &ticks, qint64 totalBytes, qint64 durationMs)
{
    BandwidthFigures f;
    f.ticks = ticks;
    for (const Tick &t : ticks) {
        f.samplesBitsPerSecond.append(t.bitsPerSecond());
        f.datagramsExpected += t.sent;
        f.datagramsReceived += t.received;
    }
    f.datagramsLost = f.datagramsExpected - f.datagramsReceived;
    f.totalBytes = totalBytes;
    f.durationMs = durationMs;
    f.means = meansOf(f.samplesBitsPerSecond, totalBytes, durationMs);
    f.settled = SettledRate::of(f.samplesBitsPerSecond, ticks);
    return f;
}

BandwidthFigures::Means BandwidthFigures::meansOf(const QList<double> &samples, qint64 totalBytes, qint64 elapsedMs)
{
    const qsizetype n = samples.size();
    Means means;
    means.last = mean(samples, 2 * n / 3, n);
    QList<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    means.middle = mean(sorted, n / 3, 2 * n / 3);
    // Whole bytes a millisecond, as the samples count them.
    const qint64 bytesPerMs = totalBytes / qMax<qint64>(1, elapsedMs);
    means.overall = double(bytesPerMs) * Units::bitsPerByte * Units::msPerSecond;
    means.result = qMax(qMax(means.middle, means.last), means.overall);
    return means;
}

QString BandwidthFigures::kbits(double bitsPerSecond)
{
    const double bitsPerKbit = 1024;
    return QString::number(bitsPerSecond / bitsPerKbit, 'g', 6) + QStringLiteral(" KBit/s");
}
