#ifndef WIFIAIR_H
#define WIFIAIR_H

#include "AirSummary.h"
#include "ChannelOccupancy.h"
#include "ChannelSpan.h"
#include "NeighbourNetwork.h"

#include <vector>

struct ChannelSurvey;
struct NeighbourScan;
struct WifiFacts;

// The air around this machine's link during a check: how busy its
// channel was, the networks around it summed up against its channel, and
// the nearest of them (by signal, the link's own included, marked
// associated). A machine without a connected radio has an empty air.
struct WifiAir {
    static constexpr int maxNearest = 10;

    bool radio = false;
    bool connected = false;
    ChannelSpan channel; // the link's
    ChannelOccupancy occupancy;
    bool scanned = false; // the kernel's scan results were read
    int listed = 0;       // networks they held
    AirSummary summary;
    std::vector<NeighbourNetwork> nearest; // strongest first, at most maxNearest

    // The air from what was read: the link's channel from `facts` (or,
    // where they lack its width, from the scan's entry of the network it is
    // associated with).
    static WifiAir of(const WifiFacts &facts, const ChannelOccupancy &occupancy, const NeighbourScan &scan);

    // Later in a check: reads the survey again (`atStart` was read at its
    // start, by ChannelSurvey::read) and the cached scan results.
    static WifiAir read(const WifiFacts &facts, const ChannelSurvey &atStart);
};

#endif
