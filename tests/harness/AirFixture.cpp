#include "AirFixture.h"

namespace {

NeighbourNetwork network(const std::string &bssid, const std::string &ssid, int frequencyMHz, int signalMbm)
{
    NeighbourNetwork n;
    n.bssid = bssid;
    n.ssid = ssid;
    n.frequencyMHz = frequencyMHz;
    n.signalMbm = signalMbm;
    n.seenMsAgo = 1234;
    return n;
}

} // namespace

WifiFacts AirFixture::crowdedFacts()
{
    WifiFacts facts;
    facts.radio = true;
    facts.connected = true;
    facts.interface = "wlp2s0";
    facts.interfaceIndex = 3;
    facts.ssid = "home";
    facts.bssid = "02:00:00:00:00:aa";
    facts.frequencyMHz = 2437;
    facts.channelWidthMHz = 20;
    facts.centreFrequencyMHz = 2437;
    facts.signalDbm = -50;
    return facts;
}

ChannelOccupancy AirFixture::busyOccupancy()
{
    ChannelOccupancy occupancy;
    occupancy.state = ChannelOccupancy::State::Measured;
    occupancy.frequencyMHz = 2437;
    occupancy.measuredMs = 40123;
    occupancy.busyShare = 0.62;
    occupancy.receiveShare = 0.31;
    occupancy.transmitShare = 0.08;
    occupancy.noiseDbm = -92;
    return occupancy;
}

NeighbourScan AirFixture::crowdedScan()
{
    NeighbourScan scan;
    scan.read = true;
    NeighbourNetwork home = network("02:00:00:00:00:aa", "home", 2437, -5012);
    home.associated = true;
    home.widthMHz = 20;
    home.centreMHz = 2437;
    home.load = BssLoad{12, 128};
    scan.add(home);
    scan.add(network("02:00:00:00:01:01", "cafe\r\n\x1b[2J\xff", 2437, -6000));
    scan.add(network("02:00:00:00:01:02", "flat2", 2437, -7500));
    scan.add(network("02:00:00:00:01:03", "flat3", 2442, -6550));
    scan.add(network("02:00:00:00:01:04", "flat4", 2427, -8000));
    scan.add(network("02:00:00:00:01:05", "far", 2412, -8500));
    NeighbourNetwork fast = network("02:00:00:00:01:06", "home", 5180, -6200);
    fast.widthMHz = 80;
    fast.centreMHz = 5210;
    scan.add(fast);
    scan.add(network("02:00:00:00:01:07", std::string(4, '\0'), 2462, -8800));
    return scan;
}

WifiAir AirFixture::crowdedAir()
{
    return WifiAir::of(crowdedFacts(), busyOccupancy(), crowdedScan());
}

WifiAir AirFixture::longestAir()
{
    NeighbourNetwork longest = crowdedScan().networks[1];
    longest.ssid = std::string(32, '\x01');
    longest.frequencyMHz = 5955;
    longest.signalMbm = -12345;
    longest.widthMHz = 320;
    longest.centreMHz = 6105;
    longest.seenMsAgo = 4294967295u;
    longest.load = BssLoad{65535, 1};
    WifiAir air;
    air.radio = air.connected = air.scanned = true;
    air.channel = ChannelSpan::of(5955, 320, 6105);
    air.listed = 100000;
    air.occupancy.state = ChannelOccupancy::State::Measured;
    air.occupancy.frequencyMHz = 5955;
    air.occupancy.measuredMs = 123456789;
    air.occupancy.busyShare = 1.0 / 3;
    air.occupancy.receiveShare = 2.0 / 3;
    air.occupancy.transmitShare = 1.0 / 7;
    air.occupancy.noiseDbm = -100;
    air.summary.others = 64;
    air.summary.onChannel = 32;
    air.summary.overlapping = 32;
    air.summary.strongestOnChannel = air.summary.strongestOverlapping = air.summary.sameNetworkOtherBand = longest;
    air.summary.quieterChannel = 11;
    air.nearest.assign(WifiAir::maxNearest, longest);
    return air;
}
