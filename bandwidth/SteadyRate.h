#ifndef STEADYRATE_H
#define STEADYRATE_H

#include <QList>

// Whether a UDP bandwidth test's rate has steadied, so that a quick
// measurement may end: as the working-conditions tests do, the samples are
// smoothed by a moving average over averagedTicks, and the rate is steady
// once the last comparedAverages of those averages spread (their standard
// deviation) by at most maxSpreadPercent of their mean.
class SteadyRate
{
public:
    static constexpr int averagedTicks = 3;
    static constexpr int comparedAverages = 3;
    static constexpr double maxSpreadPercent = 5;
    // The samples the rule needs at least.
    static constexpr int samplesNeeded = averagedTicks + comparedAverages - 1;

    // Samples in bits per second, one per tick, in tick order; false for
    // fewer than samplesNeeded, or when the averages are all 0.
    static bool steady(const QList<double> &samples);
};

#endif
