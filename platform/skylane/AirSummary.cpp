#include "AirSummary.h"

#include "WifiChannel.h"

#include <algorithm>
#include <climits>

namespace {

int signalOf(const NeighbourNetwork &network)
{
    return network.signalMbm.value_or(INT_MIN);
}

void keepStronger(std::optional<NeighbourNetwork> *strongest, const NeighbourNetwork &network)
{
    if (!*strongest || signalOf(network) > signalOf(**strongest))
        *strongest = network;
}

// How crowded a 20 MHz channel is: the neighbours overlapping it and the
// strongest signal among them.
struct Crowding {
    int count = 0;
    int strongestMbm = INT_MIN;

    bool operator<(const Crowding &other) const
    {
        return count != other.count ? count < other.count : strongestMbm < other.strongestMbm;
    }
};

Crowding crowdingOf(int primaryMHz, const std::vector<NeighbourNetwork> &neighbours)
{
    const ChannelSpan channel = ChannelSpan::of(primaryMHz, 20, primaryMHz);
    Crowding crowding;
    for (const NeighbourNetwork &network : neighbours) {
        if (network.span().overlaps(channel)) {
            ++crowding.count;
            crowding.strongestMbm = std::max(crowding.strongestMbm, signalOf(network));
        }
    }
    return crowding;
}

} // namespace

std::optional<int> AirSummary::quieterChannelOf(const ChannelSpan &own,
                                                const std::vector<NeighbourNetwork> &neighbours)
{
    if (WifiChannel::bandOf(own.primaryMHz) != WifiChannel::Band::Ghz2_4)
        return std::nullopt;
    const Crowding here = crowdingOf(own.primaryMHz, neighbours);
    int best = 0;
    Crowding bestCrowding;
    for (const int channel : {1, 6, 11}) {
        const Crowding crowding = crowdingOf(WifiChannel::frequencyMHz(WifiChannel::Band::Ghz2_4, channel), neighbours);
        if (best == 0 || crowding < bestCrowding) {
            best = channel;
            bestCrowding = crowding;
        }
    }
    if (best == WifiChannel::number(own.primaryMHz) || bestCrowding.count >= here.count
        || bestCrowding.strongestMbm > here.strongestMbm)
        return std::nullopt;
    return best;
}

AirSummary AirSummary::of(const ChannelSpan &own, const std::string &ownSsid, const std::string &ownBssid,
                          const std::vector<NeighbourNetwork> &networks)
{
    AirSummary summary;
    if (!own.known())
        return summary;
    const WifiChannel::Band ownBand = WifiChannel::bandOf(own.primaryMHz);
    std::vector<NeighbourNetwork> neighbours;
    for (const NeighbourNetwork &network : networks) {
        if (network.associated || (!ownBssid.empty() && network.bssid == ownBssid))
            continue;
        neighbours.push_back(network);
        if (network.frequencyMHz == own.primaryMHz) {
            ++summary.onChannel;
            keepStronger(&summary.strongestOnChannel, network);
        } else if (network.span().overlaps(own)) {
            ++summary.overlapping;
            keepStronger(&summary.strongestOverlapping, network);
        }
        if (!ownSsid.empty() && !network.hidden() && network.ssid == ownSsid && network.band() != ownBand
            && network.band() != WifiChannel::Band::None)
            keepStronger(&summary.sameNetworkOtherBand, network);
    }
    summary.others = int(neighbours.size());
    summary.quieterChannel = quieterChannelOf(own, neighbours);
    return summary;
}
