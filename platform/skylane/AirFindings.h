#ifndef AIRFINDINGS_H
#define AIRFINDINGS_H

#include "NeighbourNetwork.h"

#include <optional>

struct WifiAir;

// What the air around a link gives a diagnosis to say. Each is quiet
// (false, none) where the air does not show it, and so on a machine
// without a connected radio.
class AirFindings
{
public:
    // A channel busy more than this share of the time measured is busy.
    static constexpr double busyShare = 0.5;
    // A neighbour heard this loud or louder can be decoded, so it takes
    // air; 802.11 receivers must detect a 20 MHz frame at this level.
    static constexpr int audibleDbm = -82;
    // A network heard this loud or louder carries a useful rate.
    static constexpr int usableDbm = -70;

    // The channel was busy more than busyShare of the check.
    static bool busyChannel(const WifiAir &air);
    // On 2.4 GHz, the loudest neighbour overlapping the link's channel
    // from another primary channel, when it is audible.
    static std::optional<NeighbourNetwork> overlappingNeighbour(const WifiAir &air);
    // On 2.4 GHz, the same network on 5 or 6 GHz, when its signal is
    // usable.
    static std::optional<NeighbourNetwork> fasterBand(const WifiAir &air);
    // On 2.4 GHz, a channel among 1, 6 and 11 clearly quieter than the
    // link's.
    static std::optional<int> quieterChannel(const WifiAir &air);
};

#endif
