#include "RateControl.h"

#include <limits>

namespace {
// The rate times a factor, truncated; a rate never passes the int range.
int scaled(int rate, double factor)
{
    const double result = rate * factor;
    if (result >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(result);
}
}

RateControl::RateChange RateControl::rateChange(int rate, qint32 received, Phase phase)
{
    const qint64 current = rate;
    if (phase == Phase::Start && qint64(received) * 100 >= current * startKeptUpPercent)
        return {scaled(rate, 2), "speed *2", Phase::Start};

    RateChange change{rate, "speed no change", Phase::Steps};
    if (received > current * 90 / 100)
        change = {scaled(rate, 1.2), "speed *1.2", Phase::Steps};
    else if (received < current / 2)
        change = {scaled(rate, 0.5), "speed *0.5", Phase::Steps};
    else if (received < current * 70 / 100)
        change = {scaled(rate, 0.7), "speed *0.7", Phase::Steps};
    if (change.rate < minimumRate)
        change.rate = minimumRate;
    return change;
}

RateControl::RateChange RateControl::apply(qint32 received)
{
    const RateChange change = rateChange(current, received, phase);
    current = change.rate;
    phase = change.phase;
    return change;
}
