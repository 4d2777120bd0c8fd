#ifndef NEIGHBOURSCAN_H
#define NEIGHBOURSCAN_H

#include "NeighbourNetwork.h"

#include <cstdint>
#include <vector>

struct WifiFacts;

// The networks around this machine as the kernel's cached scan results
// hold them (no new scan is asked for, so no privileges are needed and
// the link is not disturbed). At most maxNetworks are kept, the
// strongest, so that a crowded place costs a bounded amount.
struct NeighbourScan {
    static constexpr int maxNetworks = 64;

    bool read = false; // the kernel answered the dump
    int listed = 0;    // networks the kernel listed, kept or not
    std::vector<NeighbourNetwork> networks;

    // Takes one network: kept while there is room, else in place of the
    // weakest kept one when it is stronger (a network without a signal
    // counts as weakest). The network this machine is associated with is
    // always kept.
    void add(const NeighbourNetwork &network);

    // Reads the cached scan results of the interface `facts` are
    // connected on.
    static NeighbourScan readFor(const WifiFacts &facts);
};

#endif
