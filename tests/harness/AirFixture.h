#ifndef AIRFIXTURE_H
#define AIRFIXTURE_H

#include <ChannelOccupancy.h>
#include <NeighbourScan.h>
#include <WifiAir.h>
#include <WifiFacts.h>

// A crowded 2.4 GHz place around a link on channel 6 ("home"), as a check
// would read it: the link's facts, its channel busy 62 % of the check, and
// the cached scan results: two networks on channel 6 (the stronger one
// named with control characters and invalid UTF-8), two overlapping it
// from channels 4 and 7, one on channel 1, a hidden one on 11, and "home"
// itself also on 5 GHz with a usable signal. Every finding of the air
// holds: busy channel, overlapping neighbours, a faster band, channel 1
// quieter.
class AirFixture
{
public:
    static WifiFacts crowdedFacts();
    static ChannelOccupancy busyOccupancy();
    static NeighbourScan crowdedScan();
    static WifiAir crowdedAir();
    // The air that takes the most room written: every network listed as
    // long as it can be written (on 6 GHz, 320 MHz wide, with its load),
    // named with 32 control bytes.
    static WifiAir longestAir();
};

#endif
