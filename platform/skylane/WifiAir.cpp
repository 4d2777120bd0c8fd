#include "WifiAir.h"

#include "ChannelSurvey.h"
#include "NeighbourScan.h"
#include "WifiFacts.h"

#include <algorithm>
#include <climits>

namespace {

ChannelSpan linkChannel(const WifiFacts &facts, const NeighbourScan &scan)
{
    if (facts.frequencyMHz && facts.channelWidthMHz)
        return ChannelSpan::of(*facts.frequencyMHz, facts.channelWidthMHz, facts.centreFrequencyMHz);
    for (const NeighbourNetwork &network : scan.networks) {
        if (network.associated || (!facts.bssid.empty() && network.bssid == facts.bssid))
            return network.span();
    }
    return ChannelSpan::of(facts.frequencyMHz.value_or(0), std::nullopt, std::nullopt);
}

} // namespace

WifiAir WifiAir::of(const WifiFacts &facts, const ChannelOccupancy &occupancy, const NeighbourScan &scan)
{
    WifiAir air;
    air.radio = facts.radio;
    air.connected = facts.connected;
    air.occupancy = occupancy;
    if (!facts.connected)
        return air;
    air.channel = linkChannel(facts, scan);
    air.scanned = scan.read;
    air.listed = scan.listed;
    air.summary = AirSummary::of(air.channel, facts.ssid, facts.bssid, scan.networks);

    air.nearest = scan.networks;
    std::sort(air.nearest.begin(), air.nearest.end(), [](const NeighbourNetwork &a, const NeighbourNetwork &b) {
        const int signalA = a.signalMbm.value_or(INT_MIN);
        const int signalB = b.signalMbm.value_or(INT_MIN);
        return signalA != signalB ? signalA > signalB : a.bssid < b.bssid;
    });
    if (int(air.nearest.size()) > maxNearest)
        air.nearest.resize(maxNearest);
    return air;
}

WifiAir WifiAir::read(const WifiFacts &facts, const ChannelSurvey &atStart)
{
    const ChannelOccupancy occupancy = ChannelOccupancy::between(atStart, ChannelSurvey::read(facts));
    return of(facts, occupancy, NeighbourScan::readFor(facts));
}
