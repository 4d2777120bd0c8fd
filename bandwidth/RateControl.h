#ifndef RATECONTROL_H
#define RATECONTROL_H

#include <QtGlobal>

// The UDP bandwidth test's rate control, for whichever side sends: the
// target rate in bytes per second, moved after each of the receiver's
// once-a-second reports of what arrived.
//
// A test starts by doubling the rate on every report that shows the
// receiver kept up, so that a fast link is reached in a few seconds; the
// first report that falls short ends that, and from then on the rate moves
// in the small steps that hold it near what the link carries.
class RateControl
{
public:
    enum class Phase { Start, Steps };

    static constexpr int initialRate = 262144;  // bytes per second
    static constexpr int minimumRate = 32768;
    // In the start phase a report of at least this share of the rate
    // doubles it.
    static constexpr int startKeptUpPercent = 90;

    struct RateChange {
        int rate;
        const char *note;  // the log text naming the step taken
        Phase phase;       // the phase the next report is taken in
    };
    // The next target rate after a report of `received` bytes at `rate`.
    static RateChange rateChange(int rate, qint32 received, Phase phase = Phase::Steps);

    // Takes a report in; the step it took.
    RateChange apply(qint32 received);

    int rate() const { return current; }

private:
    int current = initialRate;
    Phase phase = Phase::Start;
};

#endif
