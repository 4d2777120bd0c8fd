#ifndef NEIGHBOURNETWORK_H
#define NEIGHBOURNETWORK_H

#include "BssElements.h"
#include "ChannelSpan.h"
#include "WifiChannel.h"

#include <cstdint>
#include <optional>
#include <string>

// One network (one access point's BSS) as the kernel last saw it in a
// scan: who, where, how loud, how long ago, and what its beacons say.
struct NeighbourNetwork {
    std::string bssid; // lower-case hex, colon separated
    // The name as the air carried it, at most 32 bytes; show it through
    // SsidText. (Read back from a report, the text as it was shown.)
    std::string ssid;
    int frequencyMHz = 0;
    std::optional<int> widthMHz;  // as the network's elements tell it
    std::optional<int> centreMHz; // of the whole width
    std::optional<int> signalMbm; // hundredths of a dBm
    std::optional<std::uint32_t> seenMsAgo;
    bool associated = false; // the network this machine is connected to
    std::optional<BssLoad> load;

    // A network that does not say its name: none, or only zero bytes.
    bool hidden() const;
    WifiChannel::Band band() const;
    int channel() const;
    ChannelSpan span() const;
    // The signal in whole dBm, rounded.
    std::optional<int> signalDbm() const;
};

#endif
