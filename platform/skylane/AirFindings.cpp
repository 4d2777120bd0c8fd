#include "AirFindings.h"

#include "WifiAir.h"
#include "WifiChannel.h"

namespace {

bool on24Ghz(const WifiAir &air)
{
    return air.connected && WifiChannel::bandOf(air.channel.primaryMHz) == WifiChannel::Band::Ghz2_4;
}

bool atLeast(const NeighbourNetwork &network, int dbm)
{
    const auto signal = network.signalDbm();
    return signal && *signal >= dbm;
}

} // namespace

bool AirFindings::busyChannel(const WifiAir &air)
{
    const ChannelOccupancy &occupancy = air.occupancy;
    return air.connected && occupancy.state == ChannelOccupancy::State::Measured && occupancy.busyShare
           && *occupancy.busyShare > busyShare;
}

std::optional<NeighbourNetwork> AirFindings::overlappingNeighbour(const WifiAir &air)
{
    const auto &strongest = air.summary.strongestOverlapping;
    if (!on24Ghz(air) || !strongest || !atLeast(*strongest, audibleDbm))
        return std::nullopt;
    return strongest;
}

std::optional<NeighbourNetwork> AirFindings::fasterBand(const WifiAir &air)
{
    const auto &elsewhere = air.summary.sameNetworkOtherBand;
    if (!on24Ghz(air) || !elsewhere || !atLeast(*elsewhere, usableDbm))
        return std::nullopt;
    const WifiChannel::Band band = elsewhere->band();
    if (band != WifiChannel::Band::Ghz5 && band != WifiChannel::Band::Ghz6)
        return std::nullopt;
    return elsewhere;
}

std::optional<int> AirFindings::quieterChannel(const WifiAir &air)
{
    if (!on24Ghz(air))
        return std::nullopt;
    return air.summary.quieterChannel;
}
