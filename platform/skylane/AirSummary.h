#ifndef AIRSUMMARY_H
#define AIRSUMMARY_H

#include "ChannelSpan.h"
#include "NeighbourNetwork.h"

#include <optional>
#include <string>
#include <vector>

// The networks around a link, summed up against its channel: how many
// share its primary channel, how many overlap it from another one, the
// strongest of each, the same network (by name) on another band, and on
// 2.4 GHz a clearly quieter channel among 1, 6 and 11.
struct AirSummary {
    int others = 0;      // networks besides the one connected to
    int onChannel = 0;   // on the link's primary channel
    int overlapping = 0; // overlapping the link's channel from another primary
    std::optional<NeighbourNetwork> strongestOnChannel;
    std::optional<NeighbourNetwork> strongestOverlapping;
    std::optional<NeighbourNetwork> sameNetworkOtherBand; // the strongest one
    std::optional<int> quieterChannel;

    // `own` is the link's channel, `ownSsid` and `ownBssid` the network it
    // is connected to; the network the scan marks associated, or that has
    // `ownBssid`, is the link's own and no neighbour.
    static AirSummary of(const ChannelSpan &own, const std::string &ownSsid, const std::string &ownBssid,
                         const std::vector<NeighbourNetwork> &networks);

    // On 2.4 GHz: of channels 1, 6 and 11 the one with the fewest
    // neighbours overlapping it, then the weakest strongest one; named
    // only when it is another channel than the link's and has fewer
    // neighbours than the link's own 20 MHz, none of them stronger.
    static std::optional<int> quieterChannelOf(const ChannelSpan &own, const std::vector<NeighbourNetwork> &neighbours);
};

#endif
