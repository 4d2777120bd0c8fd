#include "NeighbourScan.h"

#include "Nl80211Reply.h"
#include "Nl80211Session.h"
#include "WifiFacts.h"

#include <linux/nl80211.h>

#include <algorithm>
#include <limits>

namespace {

// Order of keeping: the associated network first, then by signal.
long long rank(const NeighbourNetwork &network)
{
    if (network.associated)
        return std::numeric_limits<long long>::max();
    return network.signalMbm ? *network.signalMbm : std::numeric_limits<long long>::min();
}

} // namespace

void NeighbourScan::add(const NeighbourNetwork &network)
{
    ++listed;
    if (int(networks.size()) < maxNetworks) {
        networks.push_back(network);
        return;
    }
    const auto weakest = std::min_element(networks.begin(), networks.end(),
                                          [](const auto &a, const auto &b) { return rank(a) < rank(b); });
    if (rank(network) > rank(*weakest))
        *weakest = network;
}

NeighbourScan NeighbourScan::readFor(const WifiFacts &facts)
{
    NeighbourScan scan;
    if (!facts.connected || facts.interfaceIndex == 0)
        return scan;
    Nl80211Session session;
    scan.read = session.dump(NL80211_CMD_GET_SCAN, facts.interfaceIndex, [&scan](nl_msg *reply) {
        NeighbourNetwork network;
        if (readScanReply(reply, &network))
            scan.add(network);
    });
    return scan;
}

