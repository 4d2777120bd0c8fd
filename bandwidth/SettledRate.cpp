#include "SettledRate.h"

#include "bandwidth/RateControl.h"

#include <algorithm>
#include <cmath>

namespace {
using Tick = BandwidthFigures::Tick;

QList<double> sortedFrom(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// Datagrams per millisecond the link carried in the settled ticks.
double carriedPerMs(const QList<Tick> &ticks, qsizetype from)
{
    QList<double> perMs;
    for (qsizetype i = from; i < ticks.size(); ++i) {
        if (ticks.at(i).ms > 0)
            perMs << double(ticks.at(i).received) / double(ticks.at(i).ms);
    }
    return SettledRate::quantile(sortedFrom(perMs), 0.5);
}

double perMs(qint64 count, qint64 ms)
{
    return double(count) / double(qMax<qint64>(1, ms));
}

double square(double x)
{
    return x * x;
}
}

// Each tick's misfit is taken relative to its own rate, so that the slow
// ticks count as much as the fast ones.
double SettledRate::randomLoss(const QList<Tick> &ticks, double ceilingPerMs)
{
    qint64 sent = 0;
    qint64 received = 0;
    QList<Tick> compared;
    for (const Tick &t : ticks) {
        if (t.sent >= comparedFromDatagrams && t.ms > 0) {
            compared << t;
            sent += t.sent;
            received += t.received;
        }
    }
    if (compared.size() < 2)
        return 0;
    const double kept = double(received) / double(sent);
    double ceilingMisfit = 0;
    double shareMisfit = 0;
    for (const Tick &t : std::as_const(compared)) {
        const double s = perMs(t.sent, t.ms);
        const double r = perMs(t.received, t.ms);
        ceilingMisfit += square((r - qMin(s, ceilingPerMs)) / s);
        shareMisfit += square((r - kept * s) / s);
    }
    return shareMisfit * betterFit < ceilingMisfit ? 1 - kept : 0;
}

int SettledRate::firstShortfall(const QList<Tick> &ticks)
{
    // The same share as the sender's start phase: the tick that ends it.
    const qint64 keptUp = RateControl::startKeptUpPercent;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const Tick &t = ticks.at(i);
        if (t.sent > 0 && t.received * 100 < t.sent * keptUp)
            return int(i);
    }
    return -1;
}

double SettledRate::quantile(const QList<double> &sorted, double p)
{
    if (sorted.isEmpty())
        return 0;
    const double position = p * double(sorted.size() - 1);
    const auto below = qsizetype(std::floor(position));
    const qsizetype above = qMin(below + 1, sorted.size() - 1);
    const double weight = position - double(below);
    return sorted.at(below) * (1 - weight) + sorted.at(above) * weight;
}

BandwidthFigures::Settled SettledRate::of(const QList<double> &samples, const QList<Tick> &ticks)
{
    BandwidthFigures::Settled settled;
    const qsizetype n = samples.size();
    const int shortfall = firstShortfall(ticks);
    settled.fromTick = shortfall >= 0 && shortfall < n ? shortfall : int(2 * n / 3);

    const QList<double> sorted = sortedFrom(samples.mid(settled.fromTick));
    settled.median = quantile(sorted, 0.5);
    settled.lowQuartile = quantile(sorted, 0.25);
    settled.highQuartile = quantile(sorted, 0.75);

    // A sender that never went past the link's rate did not probe: all
    // its loss is the link's.
    const bool probed = shortfall >= 0;
    const double capacityPerMs = probed ? carriedPerMs(ticks, shortfall) : 0;
    const double random = probed ? randomLoss(ticks, capacityPerMs) : 0;
    double sent = 0;
    double carried = 0;
    double linkLost = 0;
    double probingLost = 0;
    for (const Tick &t : ticks) {
        const double lost = qMax(0.0, double(t.sent - t.received));
        const double belowCeiling = probed ? qMin(double(t.sent), capacityPerMs * double(t.ms)) : double(t.sent);
        const double ceilingLost = qMax(0.0, belowCeiling - double(t.received));
        const double randomLost = qMin(lost, random * double(t.sent));
        // Lost at random, the link carried what arrived and what it lost.
        const bool atRandom = randomLost > ceilingLost;
        const double tickLinkLost = atRandom ? randomLost : ceilingLost;
        const double tickCarried = atRandom ? double(t.received) + randomLost : belowCeiling;
        sent += double(t.sent);
        carried += tickCarried;
        linkLost += tickLinkLost;
        probingLost += lost - tickLinkLost;
    }
    settled.linkLossPercent = carried > 0 ? 100 * linkLost / carried : 0;
    settled.probingLossPercent = sent > 0 ? 100 * probingLost / sent : 0;
    return settled;
}
