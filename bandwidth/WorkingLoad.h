#ifndef WORKINGLOAD_H
#define WORKINGLOAD_H

#include "bandwidth/BandwidthFigures.h"

#include <QList>

// A few seconds of a UDP bandwidth test in which the sender sends well
// above what the link carries, so that the queue in front of the link's
// narrowest point fills as it does when an application sends as fast as it
// can: the round trips measured meanwhile are those of a link at work.
//
// Once the rate has settled (the first tick that fell short, SettledRate),
// the sender is asked to hold loadFactor times what the link carried since.
// The first tick fills the queue; if the sender followed (a peer that does
// not know the request goes on as before), it is held holdTicks more, the
// seconds whose round trips count, then handed back to its rate control.
// The plan is the same whichever end sends; the checking end carries it out.
class WorkingLoad
{
public:
    enum class Phase { Settling, Filling, Holding, Done };

    static constexpr double loadFactor = 1.4;
    static constexpr int fillTicks = 1;
    static constexpr int holdTicks = 3;
    // A sender that sent less than this share of the asked rate in the
    // filling ticks did not follow.
    static constexpr int followedPercent = 85;

    // What to ask of the sender once a tick has been counted: nothing, to
    // hold a rate (bytes per second), or to go back to its rate control.
    struct Step {
        enum class Kind { None, Hold, Release };
        Kind kind = Kind::None;
        int bytesPerSecond = 0;
    };
    // The step after the last of `ticks`.
    Step after(const QList<BandwidthFigures::Tick> &ticks);

    Phase phase() const { return current; }
    // The sender follows and is held: the round trips now count.
    bool holding() const { return current == Phase::Holding; }
    // Filling or holding.
    bool underway() const { return current == Phase::Filling || current == Phase::Holding; }
    // The sender was held at some time.
    bool held() const { return wasHeld; }

private:
    Phase current = Phase::Settling;
    int asked = 0;
    int ticksIn = 0;
    bool wasHeld = false;
};

#endif
