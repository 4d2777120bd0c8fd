#include "WorkingLoad.h"

#include "bandwidth/SettledRate.h"
#include "common/Units.h"

#include <algorithm>
#include <limits>

namespace {
using Tick = BandwidthFigures::Tick;

double perSecond(double amount, qint64 ms)
{
    return amount * Units::msPerSecond / double(qMax<qint64>(1, ms));
}

// What the link carried from tick `from` on, in bytes per second.
double carried(const QList<Tick> &ticks, qsizetype from)
{
    QList<double> rates;
    for (qsizetype i = from; i < ticks.size(); ++i)
        rates.append(perSecond(double(ticks.at(i).bytes), ticks.at(i).ms));
    std::sort(rates.begin(), rates.end());
    return SettledRate::quantile(rates, 0.5);
}

// What the sender sent in a tick, in bytes per second: every datagram of a
// test has one size, which the bytes that arrived tell.
double sent(const Tick &tick)
{
    if (tick.received <= 0)
        return 0;
    return perSecond(double(tick.sent) * double(tick.bytes) / double(tick.received), tick.ms);
}
}

WorkingLoad::Step WorkingLoad::after(const QList<Tick> &ticks)
{
    using Kind = Step::Kind;
    switch (current) {
    case Phase::Settling: {
        const int from = SettledRate::firstShortfall(ticks);
        if (from < 0)
            return {};
        const double rate = std::min(loadFactor * carried(ticks, from), double(std::numeric_limits<int>::max()));
        if (rate < 1)
            return {};
        asked = int(rate);
        current = Phase::Filling;
        ticksIn = 0;
        return {Kind::Hold, asked};
    }
    case Phase::Filling:
        if (++ticksIn < fillTicks)
            return {};
        if (ticks.isEmpty() || sent(ticks.last()) * 100 < double(asked) * followedPercent) {
            current = Phase::Done;
            return {Kind::Release, 0};
        }
        current = Phase::Holding;
        wasHeld = true;
        ticksIn = 0;
        return {};
    case Phase::Holding:
        if (++ticksIn < holdTicks)
            return {};
        current = Phase::Done;
        return {Kind::Release, 0};
    case Phase::Done:
        break;
    }
    return {};
}
